#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace brantel::collab {

// The account popup below the profile tool button.
class ProfilePopup : public QFrame {
    Q_OBJECT
public:
    explicit ProfilePopup(QWidget* parent = nullptr);

    QLabel* nameLabel() const { return name; }
    QLabel* emailLabel() const { return email; }

signals:
    void updateCurrentProfile();

private:
    void loadProfile();

    QLabel* name = nullptr;
    QLabel* email = nullptr;
    QPushButton* reloadButton = nullptr;
};

// Sizes the popup, puts its right edge under the anchor's right edge just below the anchor
// (global coordinates), logs its width and shows it.
void positionPopupBelow(QWidget* popup, QWidget* anchor);

} // namespace brantel::collab
