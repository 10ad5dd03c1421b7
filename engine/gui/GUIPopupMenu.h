#pragma once

#include "GUI.h"

#include <cstdint>

namespace Vantorel {

class GameFont;

// A vertical list of text items hanging downwards from its position (x 0 to width, y from
// -height to 0, item 0 at the top). Choosing an item sends its message to its target.
// Its builder owns it; a destroyed menu leaves every context that showed it.
class GUIPopupMenu : public GUI {
public:
    explicit GUIPopupMenu(bool flag = false);
    ~GUIPopupMenu() override;

    void addItem(const Str& label, const Str& shortcut, const Str& message, GUI* target, std::int64_t data,
                 const Str& info, GUI* submenu);

    void render() override;
    GUI* findAt(float x, float y) override;
    using GUI::findAt;
    void mousePressed(GUIMouseInput& event) override;
    void mouseMovement(GUIMouseInput& event) override;
    void mouseDragged(GUIMouseInput& event) override;
    void mouseReleased(GUIMouseInput& event) override;

    virtual void popup();
    virtual int itemAt(GUIMouseInput& event);

    int itemCount() const { return labels.getCount(); }
    int highlighted() const { return highlightedItem; }
    const Str& label(int i) const { return labels.at(i); }
    const Str& message(int i) const { return messages.at(i); }
    GUI* target(int i) const { return targets.at(i); }
    std::int64_t data(int i) const { return dataValues.at(i); }
    GameFont* font() const { return menuFont; }
    void setFont(GameFont* font) { menuFont = font; }
    float lineHeight() const;
    float descent() const;

private:
    List<Str> labels;
    List<Str> shortcuts;
    List<Str> messages;
    List<GUI*> targets;
    List<std::int64_t> dataValues;
    List<Str> infos;
    List<GUI*> submenus;
    GameFont* menuFont = nullptr;
    float textScale = 0.5f;
    std::int64_t reservedValue = 0;
    int highlightedItem = -1;
    bool flagValue;
};

} // namespace Vantorel
