#include "ProfilePopup.h"

#include <QDebug>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStringListModel>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include "CommitIdentity.h"
#include "IconFont.h"
#include "Log.h"
#include "Prompts.h"
#include "RemoteRefs.h"
#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::collab {

using Vantorel::DicVar;
using Vantorel::Log;

namespace {

QString valueText(const DicVar* node) {
    return brantel::toQString(node->getValue());
}

QString currentProfileName() {
    return brantel::toQString(credentialsDocument.getString("CurrentProfile", Str("")));
}

QLabel* profileHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    return label;
}

} // namespace

ProfilePopup::ProfilePopup(QWidget* parent) : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("ProfilePopup"));
    setWindowTitle(tr("Profile Information"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(350);
    setStyleSheet(QStringLiteral("QDialog { background-color: #33373f; border: none; border-radius: 8px; }"
                                 "QLabel { color: #FFFFFF; background: transparent; font-size: 12px; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(profileHeading(tr("Current Profile"), this));
    currentProfile = new QToolButton(this);
    currentProfile->setObjectName(QStringLiteral("currentProfileButton"));
    currentProfile->setText(currentProfileName());
    currentProfile->setMinimumHeight(40);
    currentProfile->setArrowType(Qt::DownArrow);
    currentProfile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    currentProfile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    currentProfile->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid lightgreen; color: rgba(255, 255, 255, 0.9);"
        " background-color: rgba(129, 199, 132, 0.15); font-size: 16px; font-weight: bold; }"
        "QToolButton:hover { background-color: rgba(129, 199, 132, 0.3); }"
        "QToolButton:pressed { background-color: rgba(129, 199, 132, 1.0); border: none; }"
        "QAbstractItemView::item:selected { background-color: #66d9ef; }"));
    layout->addWidget(currentProfile);
    layout->addSpacing(8);
    layout->addWidget(profileHeading(tr("Commit User"), this));
    layout->addWidget(new QLabel(credentialText("name"), this));
    layout->addWidget(new QLabel(credentialText("email"), this));
    layout->addSpacing(8);
    layout->addWidget(profileHeading(tr("Organisation"), this));
    layout->addWidget(new QLabel(tr("Organisation: Not Set"), this));
    layout->addSpacing(12);
    layout->addWidget(profileHeading(tr("Account"), this));
    layout->addWidget(new QLabel(brantel::toQString(accountSettings.getString("email", Str(""))), this));
    layout->addSpacing(8);
    auto* status = new QHBoxLayout();
    status->addWidget(new QLabel(tr("Online Status:"), this));
    status->addWidget(new QLabel(remote::remoteOfflineMode() ? tr("Offline") : tr("Online"), this));
    status->addStretch(1);
    layout->addLayout(status);
    layout->addSpacing(8);
    layout->addStretch(1);

    connect(currentProfile, &QToolButton::clicked, this, &ProfilePopup::openSwitcher);
}

void ProfilePopup::openSwitcher() {
    auto* switcher = new ProfileSwitcher();
    switcher->setAttribute(Qt::WA_DeleteOnClose);
    switcher->move(currentProfile->mapToGlobal(QPoint(4, static_cast<int>(currentProfile->height() * 1.5 - 3))));
    connect(switcher, &ProfileSwitcher::profileSelected, this, &ProfilePopup::applyProfile);
    switcher->show();
}

void ProfilePopup::applyProfile(const QString& profileName) {
    qDebug() << "Profile selected:" << profileName;
    if (profileName == QLatin1String(manageProfilesEntry)) {
        emit manageProfilesRequested();
        return;
    }
    if (!credentialsDocument.has("Profiles"))
        return;
    DicVar* profiles = credentialsDocument.getVar("Profiles");
    const QByteArray wanted = profileName.toUtf8();
    DicVar* chosen = nullptr;
    for (int i = 0; i < profiles->getChildCount() && !chosen; ++i) {
        DicVar* entry = profiles->getElement(i);
        if (entry->has("profile") && entry->get("profile")->getValue() == wanted.constData())
            chosen = entry;
    }
    if (!chosen)
        return;
    // Copied before "Credentials" changes: an entry is never "Credentials" itself, but the
    // copy keeps this independent of where the nodes live.
    QList<QPair<QByteArray, QByteArray>> keys;
    for (int i = 0; i < chosen->getChildCount(); ++i) {
        const DicVar& child = chosen->getChildren().get(i);
        const Str& value = child.getValue();
        keys.append({QByteArray(child.getName().c_str() ? child.getName().c_str() : ""),
                     QByteArray(value.c_str() ? value.c_str() : "")});
    }
    DicVar* identity = credentialsDocument.getVar("Credentials");
    while (identity->getChildCount() > 0)
        identity->removeAt(0);
    identity->setKind(DicVar::KindObject);
    for (const auto& [key, value] : keys)
        identity->get(key.constData())->setString(value.constData());
    credentialsDocument.getVar("CurrentProfile")->setString(wanted.constData());
    credentialsDocument.save();
    refreshCommitIdentitySnapshot();
    emit updateCurrentProfile();
}

void ProfilePopup::focusOutEvent(QFocusEvent* event) {
    if (event->reason() == Qt::MouseFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        close();
    QDialog::focusOutEvent(event);
}

void ProfilePopup::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

ProfileSwitcher::ProfileSwitcher(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("ProfileSwitcher"));
    QStringList rows;
    const QString current = currentProfileName();
    if (credentialsDocument.has("Profiles")) {
        DicVar* profiles = credentialsDocument.getVar("Profiles");
        for (int i = 0; i < profiles->getChildCount(); ++i) {
            const QString name = valueText(profiles->getElement(i)->get("profile"));
            if (name.toUtf8() != current.toUtf8())
                rows << name;
        }
    }
    rows << QString::fromLatin1(manageProfilesEntry);
    model = new QStringListModel(rows, this);
    list = new QListView(this);
    list->setModel(model);
    list->setItemDelegate(new ProfileItemDelegate(this));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMouseTracking(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral(
        "QListView { border: none; background-color: #1c1e25; color: #DDDDDD; padding: 0px; }"
        "QListView::item:selected { background-color: #25272f; color: #FFFFFF; }"
        "QListView::item:hover { background-color: #2a2c35; }"));
    setStyleSheet(QStringLiteral("background-color: #1c1e25; border: none;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    setFixedWidth(310);
    setFixedHeight(40 * model->rowCount());
    connect(list, &QListView::clicked, this, &ProfileSwitcher::onProfileSelected);
}

QStringList ProfileSwitcher::names() const {
    return model->stringList();
}

void ProfileSwitcher::onProfileSelected(const QModelIndex& index) {
    emit profileSelected(index.data(Qt::DisplayRole).toString());
    close();
}

void ProfileSwitcher::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#1c1e25")));
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ProfileItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->fillRect(option.rect, QColor(selected ? "#25272f" : hovered ? "#2a2c35" : "#1c1e25"));
    const QColor textColour(selected ? "#ffffff" : hovered ? "#cccccc" : "#b5b9bf");
    const QString text = index.data(Qt::DisplayRole).toString();
    QFont font(QStringLiteral("Arial"), 14);
    if (text == QLatin1String(manageProfilesEntry)) {
        static const QFont iconFont = loadFontAwesomeFont();
        QFont glyphFont = iconFont;
        glyphFont.setItalic(true);
        painter->setFont(glyphFont);
        painter->setPen(QColor(QStringLiteral("#66d9ef")));
        painter->drawText(option.rect.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          QString(QChar(0xF2C2)));
        font.setItalic(true);
        painter->setFont(font);
        painter->setPen(QColor(QStringLiteral("#cccccc")));
        painter->drawText(option.rect.adjusted(40, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        painter->setFont(font);
        painter->setPen(textColour);
        painter->drawText(option.rect.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter->restore();
}

QSize ProfileItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(220, 40);
}

void positionPopupBelow(QWidget* popup, QWidget* anchor) {
    if (!popup || !anchor)
        return;
    popup->adjustSize();
    const QPoint target = anchor->mapToGlobal(QPoint(anchor->width() - popup->width(), anchor->height()));
    Log::infof("profile width%d\n", popup->width());
    popup->move(target);
    popup->show();
}

} // namespace brantel::collab
