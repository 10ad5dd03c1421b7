#pragma once

#include "GUIInput.h"
#include "List.h"
#include "Str.h"
#include "Vector3D.h"

#include <functional>

namespace Vantorel {

class GUIPopupMenu;

// The base of every engine widget: a rectangle at a position in its parent's space (y up),
// a uniform scale, owned children in drawing order, a focused child and listeners. The base
// only routes: it draws and hit-tests the children and hands events to the right one in its
// local coordinates. Used on the thread that owns the host's graphics context only.
class GUI {
public:
    using RenderCallback = std::function<void()>;
    using RenderHandler = std::function<void(GUI*)>;
    using MouseHandler = std::function<void(GUI* child, GUIMouseInput& local)>;

    GUI(const Str& name, int typeCode);
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;
    virtual ~GUI();

    // The first widget below this one (not itself) of that name: the children first, then
    // child by child their subtrees.
    GUI* findByName(const Str& name);
    static void setPixelRatio(float ratio);
    static float pixelRatio();
    // The widget the pointer last moved over (set by buttons); a destroyed widget clears it.
    static GUI* hoveredWidget();
    static void setHoveredWidget(GUI* widget);

    virtual void clear();
    virtual void setPosition(float x, float y);
    virtual void setPosition(const Vector3D& position);
    virtual void setSize(float width, float height);
    virtual void setWidth(float width);
    virtual float width();
    virtual void setHeight(float height);
    virtual float height();
    virtual void render();
    virtual void setRenderCallback(RenderCallback callback);
    virtual void setRenderHandler(RenderHandler handler);
    virtual Vector3D& position();
    virtual bool needsRedraw();
    virtual void update();
    virtual void advance();
    virtual void activate(GUI* child);
    virtual void setFocus(GUI* child);
    virtual void clearFocus();
    virtual GUI* focus();
    virtual GUI* focusAt(float x, float y);
    virtual GUI* findAt(float x, float y, float scale);
    virtual GUI* findAt(float x, float y);
    virtual GUI* contains(float x, float y);
    virtual void spreadDepth(float nearDepth, float farDepth);
    virtual void keyPressed(GUIKeyInput& event);
    virtual void keyTyped(GUIKeyInput& event);
    virtual void keyReleased(GUIKeyInput& event);
    virtual void mousePressed(GUIMouseInput& event);
    virtual void mouseMovement(GUIMouseInput& event);
    virtual void mouseDragged(GUIMouseInput& event);
    virtual void mouseAuxEvent(GUIMouseInput& event);
    virtual void mouseReleased(GUIMouseInput& event);
    virtual void mouseScroll(GUIMouseInput& event);
    // The caller owns the menu it gets.
    virtual GUIPopupMenu* contextMenu(GUIMouseInput& event);
    virtual GUI* addChild(GUI* child);
    // Hands ownership back; the focus does not outlive the membership.
    virtual GUI* removeChild(GUI* child);
    virtual GUI* child(int index);
    virtual int childCount();
    virtual float& x();
    virtual float& y();
    virtual float& z();
    virtual void setScroll(float value);
    virtual void scrollBy(float value);
    virtual float scrollLength();
    virtual float scale();
    virtual float scaleX();
    virtual float scaleY();
    virtual void setScale(float value);
    virtual void setName(const Str& text);
    virtual Str& name();
    virtual bool& isVisible();
    virtual void setVisible(bool on);
    virtual bool& isEnabled();
    virtual void setEnabled(bool on);
    virtual void setNote(const Str& text);
    virtual void messageEvent(const Str& message, void* data);
    virtual void messageEvent(const Str& message);
    virtual void broadcastMessageData(const Str& message, void* data);
    virtual void broadcastMessage(const Str& message);
    virtual void addListener(GUI* listener);
    virtual void raiseChild(GUI* child);
    virtual int windowMode();
    virtual void setWindowMode(int mode);
    virtual int queryValue();
    virtual List<GUI*>& children();
    virtual void importDrop(DropEvent& event);
    virtual void drop(DropEvent& event);
    virtual float importProgress();
    virtual bool isFrame();
    virtual void setScissor(bool on);
    // The child under the event's point (greatest depth, then the later one), given the
    // event in that child's space; the handler, when set, receives both.
    virtual GUI* dispatchMouse(GUIMouseInput& event, const MouseHandler& handler);

    int typeCode() const { return type; }
    const Str& note() const { return noteText; }
    const Vector3D& absolutePosition() const { return absolute; }
    bool scissorOn() const { return scissor; }
    const List<GUI*>& listeners() const { return listenerList; }
    float depth() const { return size[2]; }

protected:
    // The topmost visible, enabled child under the point (in this widget's space), else this one.
    GUI* childAtOrSelf(float px, float py);

    List<Str> texts;
    Str nameText;
    int type;
    int reservedA = 3;
    int reservedB = 3;
    float size[3] = {200, 75, 0};
    Vector3D positionValue;
    Vector3D absolute;
    RenderCallback renderCallback;
    RenderHandler renderHandler;
    List<List<Str>> nested;
    List<GUI*> childList;
    List<GUI*> listenerList;
    bool visible = true;
    bool enabled = true;
    GUI* focusChild = nullptr;
    float scaleValue = 1.0f;
    bool scissor = false;
    Str noteText;
};

// The factor that undoes a widget scale; 0 for a zero scale.
inline float inverseScale(float scale) { return scale == 0.0f ? 0.0f : 1.0f / scale; }

} // namespace Vantorel
