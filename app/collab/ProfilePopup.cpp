#include "ProfilePopup.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Log.h"
#include "SettingsStores.h"

namespace brantel::collab {

using Vantorel::Log;

ProfilePopup::ProfilePopup(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("ProfilePopup"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    name = new QLabel(this);
    email = new QLabel(this);
    reloadButton = new QPushButton(tr("Use this profile"), this);
    layout->addWidget(name);
    layout->addWidget(email);
    layout->addWidget(reloadButton);
    connect(reloadButton, &QPushButton::clicked, this, [this] {
        emit updateCurrentProfile();
        close();
    });
    loadProfile();
}

void ProfilePopup::loadProfile() {
    const Str accountName = accountSettings.getString("name", Str(""));
    const Str accountEmail = accountSettings.getString("email", Str(""));
    name->setText(QString::fromUtf8(accountName.c_str() ? accountName.c_str() : ""));
    email->setText(QString::fromUtf8(accountEmail.c_str() ? accountEmail.c_str() : ""));
}

void positionPopupBelow(QWidget* popup, QWidget* anchor) {
    if (!popup || !anchor)
        return;
    popup->adjustSize();
    const QPoint bottomRight = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
    popup->move(bottomRight.x() - popup->width(), bottomRight.y());
    Log::infof("profile width %d\n", popup->width());
    popup->show();
}

} // namespace brantel::collab
