#pragma once

#include <QDialog>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;
class QModelIndex;
class QStringListModel;
class QToolButton;

namespace brantel::collab {

// Who is working: the current credentials profile, the commit identity, the organisation, the
// account's e-mail address and whether the program is online. Its profile button opens the
// switcher; a chosen profile becomes the commit identity.
class ProfilePopup : public QDialog {
    Q_OBJECT
public:
    explicit ProfilePopup(QWidget* parent = nullptr);

    QToolButton* profileButton() const { return currentProfile; }

    // The name chosen in the switcher: "Manage Profiles..." asks for the global settings dialog;
    // a profile's name replaces "Credentials" with that entry of "Profiles" and saves.
    void applyProfile(const QString& profileName);

signals:
    void updateCurrentProfile();
    // The window that owns the popup runs the global settings dialog: the settings stand on a
    // floor above this library.
    void manageProfilesRequested();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void openSwitcher();

    QToolButton* currentProfile = nullptr;
};

// The other profiles of "Profiles" and "Manage Profiles...", one 40-pixel row each.
class ProfileSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit ProfileSwitcher(QWidget* parent = nullptr);

    // The listed names in order, "Manage Profiles..." last.
    QStringList names() const;
    QListView* listView() const { return list; }

signals:
    void profileSelected(QString profileName);

public slots:
    void onProfileSelected(const QModelIndex& index);
    void paintEvent(QPaintEvent* event) override;

private:
    QListView* list = nullptr;
    QStringListModel* model = nullptr;
};

class ProfileItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The switcher's last row.
inline constexpr const char* manageProfilesEntry = "Manage Profiles...";

// Sizes the popup, puts its right edge under the anchor's right edge just below the anchor
// (global coordinates), logs its width and shows it.
void positionPopupBelow(QWidget* popup, QWidget* anchor);

} // namespace brantel::collab
