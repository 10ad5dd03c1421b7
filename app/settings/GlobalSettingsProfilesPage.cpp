// The "Profile" page: named profiles, each a full set of identity and credentials, in the
// credentials document's "Profiles" list, with the active one's name in "CurrentProfile". The
// page keeps "Credentials", which the whole program reads, equal to the active profile: a switch
// copies the profile into it, and every edit writes the profile and "Credentials" and saves. Of
// "Credentials" it writes only the ten keys of a profile. The password shows only while edited and
// no handler logs it; the document keeps it protected in the file.
#include "GlobalSettingsDialog.h"

#include "CommitIdentity.h"
#include "DicVar.h"
#include "Log.h"
#include "PageParts.h"
#include "Prompts.h"
#include "SSHKeyGenRemote.h"
#include "SettingsStores.h"
#include "SshPublicKeyLine.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brantel::settings {

using Vantorel::DicVar;

namespace {

struct ProfileKey {
    const char* key;
    const char* label;
};
// The keys of a profile, in the page's order; the first is the profile's name.
const ProfileKey kProfileKeys[] = {
    {"profile", "Profile Name"},       {"name", "Author Name"},         {"email", "Email"},
    {"ssh_key", "SSH Public Key"},     {"http_user", "HTTP User"},      {"http_pass", "HTTP Password"},
    {"github_email", "GitHub Email"},  {"gitlab_email", "GitLab Email"}, {"bitbucket_email", "Bitbucket Email"},
    {"slack_email", "Slack URI"},
};

// A key file is read up to this size: a public-key line is far shorter.
constexpr qint64 kKeyFileLimit = 64 * 1024;

DicVar* profileList() {
    DicVar* profiles = credentialsDocument.getVar("Profiles");
    if (profiles->getKind() != DicVar::KindArray && profiles->getChildCount() == 0)
        profiles->setKind(DicVar::KindArray);
    return profiles;
}

// The profile's name; an entry without one gets an empty name.
QString profileNameOf(DicVar* entry) {
    return QString::fromUtf8(Vantorel::orEmpty(entry->get("profile")->getValue()));
}

// The first profile of that name (case-sensitive), or null.
DicVar* findProfile(const QString& name, int* index = nullptr) {
    DicVar* profiles = profileList();
    for (int i = 0; i < profiles->getChildCount(); ++i) {
        DicVar* entry = profiles->getElement(i);
        if (profileNameOf(entry) == name) {
            if (index)
                *index = i;
            return entry;
        }
    }
    return nullptr;
}

QString textOf(DicVar* group, const char* key) {
    return group->has(key) ? QString::fromUtf8(Vantorel::orEmpty(group->get(key)->getValue())) : QString();
}

void setText(DicVar* group, const char* key, const QString& text) {
    group->get(key)->setString(text.toUtf8().constData());
}

// A key of "Credentials" as the page shows it: the four service addresses only when present.
QString identityText(const char* key) {
    const bool service = QByteArray(key).endsWith("_email") && qstrcmp(key, "email") != 0;
    return service ? textOf(credentialsDocument.getVar("Credentials"), key) : credentialText(key);
}

// Whether the profile holds the values "Credentials" holds (its name aside).
bool holdsCredentials(DicVar* profile) {
    for (const ProfileKey& entry : kProfileKeys)
        if (qstrcmp(entry.key, "profile") != 0 && textOf(profile, entry.key) != identityText(entry.key))
            return false;
    return true;
}

// Whether "Credentials" holds an identity that no profile holds (always so before the first
// profile): the values typed at first start, which a new empty profile would overwrite.
bool identityHeldByNoProfile() {
    DicVar* profiles = profileList();
    for (int i = 0; i < profiles->getChildCount(); ++i)
        if (holdsCredentials(profiles->getElement(i)))
            return false;
    return true;
}

// The place of the stored active profile, or -1. Of several profiles of its name (files of
// earlier versions let a rename make two), the one whose values "Credentials" holds: the fields
// show those values, so the edits must go to that profile. Else the first of the name.
int activeProfilePlace(const QString& name) {
    DicVar* profiles = profileList();
    int first = -1;
    for (int i = 0; i < profiles->getChildCount(); ++i) {
        DicVar* profile = profiles->getElement(i);
        if (profileNameOf(profile) != name)
            continue;
        if (holdsCredentials(profile))
            return i;
        if (first < 0)
            first = i;
    }
    return first;
}

// Whether a profile other than the one at the place holds the name.
bool nameTakenElsewhere(const QString& name, int place) {
    DicVar* profiles = profileList();
    for (int i = 0; i < profiles->getChildCount(); ++i)
        if (i != place && profileNameOf(profiles->getElement(i)) == name)
            return true;
    return false;
}

QPushButton* profileButton(const QString& text, const QString& style, int minimumWidth, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(QFont(QStringLiteral("Arial"), 14));
    button->setFixedHeight(35);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Wide enough for its text in the form's own font, which the style sheet may change.
    button->setMinimumWidth(std::max(minimumWidth, QFontMetrics(button->font()).horizontalAdvance(text) + 30));
    button->setStyleSheet(style);
    return button;
}

QString tintedButtonStyle(const char* border, const char* rgb) {
    return QStringLiteral("QPushButton { border: 1px solid %1; color: rgba(255, 255, 255, 0.9); "
                          "background-color: rgba(%2, 0.15); }"
                          "QPushButton:hover { background-color: rgba(%2, 0.3); }"
                          "QPushButton:pressed { background-color: rgba(%2, 1.0); border: 0px; }")
        .arg(QLatin1String(border), QLatin1String(rgb));
}

// Why the file cannot serve as the public key, or an empty text when it can: only a public key
// may go where keys are uploaded, so a private key or any other text is refused.
QString publicKeyFileRefusal(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QObject::tr("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    const QByteArray text = file.read(kKeyFileLimit + 1);
    if (text.contains("PRIVATE KEY"))
        return QObject::tr("%1 holds a private key. Choose the public key (the .pub file of the pair); a private "
                           "key is never used here.")
            .arg(QDir::toNativeSeparators(path));
    if (text.size() > kKeyFileLimit || !hosting::isOpenSshPublicKeyLine(text))
        return QObject::tr("%1 is not an SSH public key: it must hold one OpenSSH public-key line.")
            .arg(QDir::toNativeSeparators(path));
    return QString();
}

} // namespace

QLineEdit* GlobalSettingsDialog::profileEdit(const char* key) const {
    for (const auto& [name, edit] : profileEdits)
        if (qstrcmp(name, key) == 0)
            return edit;
    return nullptr;
}

QWidget* GlobalSettingsDialog::buildProfilesPage() {
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("ProfilesPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(15);
    const QFont arial(QStringLiteral("Arial"), 14);

    QFormLayout* chooser = pageForm();
    profileCombo = new QComboBox(page);
    profileCombo->setObjectName(QStringLiteral("ProfileCombo"));
    profileCombo->setFont(arial);
    profileCombo->setFixedHeight(35);
    profileCombo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DicVar* profiles = profileList();
    for (int i = 0; i < profiles->getChildCount(); ++i)
        profileCombo->addItem(profileNameOf(profiles->getElement(i)));
    if (credentialsDocument.has("CurrentProfile")) {
        const int current = activeProfilePlace(textOf(&credentialsDocument.getRoot(), "CurrentProfile"));
        if (current >= 0)
            profileCombo->setCurrentIndex(current);
    }
    QPushButton* add = profileButton(tr("Add"), tintedButtonStyle("lightgreen", "129, 199, 132"), 80, page);
    add->setObjectName(QStringLiteral("AddProfile"));
    QPushButton* remove = profileButton(tr("Delete"), tintedButtonStyle("#E57373", "229, 115, 115"), 80, page);
    remove->setObjectName(QStringLiteral("DeleteProfile"));
    auto* chooserRow = new QHBoxLayout();
    chooserRow->setSpacing(10);
    chooserRow->addWidget(profileCombo);
    chooserRow->addWidget(add);
    chooserRow->addWidget(remove);
    chooser->addRow(rowLabel(tr("Active Profile:"), page, labelWidth), chooserRow);
    layout->addLayout(chooser);

    auto* divider = new QWidget(page);
    divider->setFixedHeight(2);
    divider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    divider->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 128);"));
    layout->addWidget(divider);

    QFormLayout* form = pageForm();
    profileFieldsForm = form;
    profileEdits.clear();
    QToolButton* pick = nullptr;
    QPushButton* generate = nullptr;
    for (const ProfileKey& entry : kProfileKeys) {
        auto* field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("Profile_%1").arg(QLatin1String(entry.key)));
        field->setFont(arial);
        field->setMinimumHeight(35);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        field->setText(identityText(entry.key));
        if (qstrcmp(entry.key, "http_pass") == 0)
            field->setEchoMode(QLineEdit::PasswordEchoOnEdit);
        QLabel* label = profileEdits.isEmpty() ? rowLabel(tr(entry.label), page, labelWidth) : new QLabel(tr(entry.label), page);
        label->setFont(arial);
        if (qstrcmp(entry.key, "ssh_key") == 0) {
            auto* keyRow = new QWidget(page);
            auto* keyLayout = new QHBoxLayout(keyRow);
            keyLayout->setContentsMargins(0, 0, 0, 0);
            pick = new QToolButton(keyRow);
            pick->setObjectName(QStringLiteral("PickSshKey"));
            pick->setText(QStringLiteral("..."));
            generate = profileButton(tr("Generate Keys"), QString(), 0, keyRow);
            generate->setObjectName(QStringLiteral("GenerateSshKeys"));
            generate->setStyleSheet(QStringLiteral(
                "QPushButton { border: 1px solid lightgreen; color: rgba(255, 255, 255, 0.8); background-color: transparent; }"
                "QPushButton:hover { background-color: rgba(129, 199, 132, 0.15); }"
                "QPushButton:pressed { background-color: rgba(129, 199, 132, 0.3); border: 0px; }"));
            field->setParent(keyRow);
            keyLayout->addWidget(field, 1);
            keyLayout->addWidget(pick);
            keyLayout->addWidget(generate);
            form->addRow(label, keyRow);
        } else {
            form->addRow(label, field);
        }
        if (profileEdits.isEmpty()) {
            // Why a typed name was not taken; shown under the name while it stands.
            profileNameRefusal = new QLabel(page);
            profileNameRefusal->setObjectName(QStringLiteral("ProfileNameRefusal"));
            profileNameRefusal->setTextFormat(Qt::PlainText);
            profileNameRefusal->setStyleSheet(QStringLiteral("color: #FF7B72;"));
            form->addRow(QString(), profileNameRefusal);
            form->setRowVisible(profileNameRefusal, false);
        }
        profileEdits.emplaceBack(entry.key, field);
    }
    applyFormStyleSheet(form);
    layout->addLayout(form);
    layout->addStretch(1);

    // Connected last: building the page runs no handler and saves nothing.
    // On the place, not the text: after a rename two items may share one name, and moving
    // between them must still load the chosen one.
    connect(profileCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        switchProfile(profileCombo->itemText(index));
        showProfileNameEditable();
    });
    showProfileNameEditable();
    connect(add, &QPushButton::clicked, this, &GlobalSettingsDialog::addProfile);
    connect(remove, &QPushButton::clicked, this, &GlobalSettingsDialog::deleteProfile);
    for (const auto& [key, field] : std::as_const(profileEdits)) {
        if (qstrcmp(key, "profile") == 0) {
            connect(field, &QLineEdit::textChanged, this, &GlobalSettingsDialog::renameCurrentProfile);
            // A refused name does not stay in the field: it shows the profile's own name again.
            connect(field, &QLineEdit::editingFinished, this, [this, field = field] {
                if (DicVar* profile = currentProfile(); profile && field->text() != profileNameOf(profile))
                    field->setText(profileNameOf(profile));
            });
        } else
            connect(field, &QLineEdit::textChanged, this,
                    [this, key = key](const QString& text) { storeProfileField(key, text); });
    }
    connect(pick, &QToolButton::clicked, this, &GlobalSettingsDialog::pickSshPublicKey);
    connect(generate, &QPushButton::clicked, this, &GlobalSettingsDialog::generateSshKeys);
    return page;
}

DicVar* GlobalSettingsDialog::currentProfile() const {
    // The combo's items follow the list's order, so its current place names the profile the
    // fields edit. A name is no key: while a profile is renamed keystroke by keystroke its name
    // may pass through another profile's name (or end as one).
    const int index = profileCombo->currentIndex();
    DicVar* profiles = profileList();
    if (index < 0 || index >= profiles->getChildCount())
        return nullptr;
    DicVar* profile = profiles->getElement(index);
    return profileNameOf(profile) == profileCombo->currentText() ? profile : nullptr;
}

void GlobalSettingsDialog::storeProfileField(const char* key, const QString& text) {
    // Without a profile the field still edits what the program uses: a value shown as editable
    // is kept (and Add takes it into the first profile).
    if (DicVar* profile = currentProfile())
        setText(profile, key, text);
    setText(credentialsDocument.getVar("Credentials"), key, text);
    save(credentialsDocument);
    if (qstrcmp(key, "name") == 0 || qstrcmp(key, "email") == 0) {
        // Worker threads and the commit panel take the new identity now, not at the next refresh.
        refreshCommitIdentitySnapshot();
        showCommitIdentity();
    }
}

void GlobalSettingsDialog::showProfileNameEditable() {
    QLineEdit* field = profileEdit("profile");
    const bool editable = currentProfile() != nullptr;
    field->setReadOnly(!editable);
    field->setPlaceholderText(editable ? QString() : tr("No profile yet: Add makes one and names it"));
    field->setToolTip(editable ? QString()
                               : tr("A name belongs to a profile. The fields below are kept without one; Add makes "
                                    "a profile of them."));
}

void GlobalSettingsDialog::showProfileNameRefusal(const QString& text) {
    profileNameRefusal->setText(text);
    profileFieldsForm->setRowVisible(profileNameRefusal, !text.isEmpty());
}

void GlobalSettingsDialog::renameCurrentProfile(const QString& name) {
    DicVar* profile = currentProfile();
    if (!profile)
        return;
    // Two profiles of one name would be one in every lookup by name (and after a restart the
    // wrong one would be chosen): refused, as Add refuses it. The profile keeps its name.
    if (name != profileNameOf(profile) && nameTakenElsewhere(name, profileCombo->currentIndex())) {
        showProfileNameRefusal(tr("A profile named '%1' already exists.").arg(name));
        return;
    }
    if (name != profileNameOf(profile))
        showProfileNameRefusal(QString());
    setText(profile, "profile", name);
    setText(credentialsDocument.getVar("Credentials"), "profile", name);
    {
        // The item follows each keystroke, so the next one edits the same profile again.
        const QSignalBlocker quiet(profileCombo);
        profileCombo->setItemText(profileCombo->currentIndex(), name);
    }
    credentialsDocument.setString("CurrentProfile", Str(name.toUtf8().constData()));
    save(credentialsDocument);
}

void GlobalSettingsDialog::switchProfile(const QString& name) {
    Vantorel::Log::debugf("Switched to profile: %s\n", name.toUtf8().constData());
    // The chosen item's own profile; by name only when the list and the combo disagree.
    DicVar* profile = currentProfile();
    if (!profile || profileNameOf(profile) != name)
        profile = findProfile(name);
    if (!profile)
        return;
    showProfileNameRefusal(QString());
    profile->get("name");
    // Copied first: each field's handler writes back into the profile as it changes.
    QStringList values;
    for (const ProfileKey& entry : kProfileKeys)
        values << textOf(profile, entry.key);
    for (int i = 0; i < profileEdits.size(); ++i)
        profileEdits[i].second->setText(values[i]);
    credentialsDocument.setString("CurrentProfile", Str(values[0].toUtf8().constData()));
}

void GlobalSettingsDialog::addProfile() {
    bool ok = false;
    const QString name =
        prompts().text(nullptr, tr("Add Profile"), tr("Enter new profile name:"), QLineEdit::Normal, QString(), &ok);
    if (!ok || name.isEmpty())
        return;
    // A second profile of the same name could never be chosen, and clearing the fields below
    // would empty the first one: the name is refused instead.
    if (findProfile(name)) {
        prompts().warning(nullptr, tr("Add Profile"), tr("A profile named '%1' already exists.").arg(name));
        return;
    }
    // An identity that no profile holds yet (the one entered at first start) becomes the new
    // profile's, so that switching to it loses nothing; otherwise the new profile starts empty.
    const bool keepIdentity = identityHeldByNoProfile();
    DicVar* entry = profileList()->getElement(profileList()->getChildCount());
    entry->setKind(DicVar::KindObject);
    setText(entry, "profile", name);
    if (keepIdentity)
        for (const ProfileKey& key : kProfileKeys)
            if (qstrcmp(key.key, "profile") != 0 && !identityText(key.key).isEmpty())
                setText(entry, key.key, identityText(key.key));
    profileCombo->addItem(name);
    profileCombo->setCurrentIndex(profileCombo->count() - 1);
    profileEdit("profile")->setText(name);
    if (!keepIdentity)
        for (const auto& [key, field] : std::as_const(profileEdits))
            if (qstrcmp(key, "profile") != 0 && qstrcmp(key, "ssh_key") != 0)
                field->clear();
    save(credentialsDocument);
    Vantorel::Log::debugf("Added new profile: %s\n", name.toUtf8().constData());
}

void GlobalSettingsDialog::deleteProfile() {
    const QString name = profileCombo->currentText();
    if (prompts().question(nullptr, tr("Delete Profile"), tr("Are you sure you want to delete the profile '%1'?").arg(name),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) != QMessageBox::Yes)
        return;
    // The shown item's own profile, so that the list and the combo stay in step even where a
    // rename left two profiles of one name.
    int index = currentProfile() ? profileCombo->currentIndex() : -1;
    if (index >= 0 || findProfile(name, &index))
        profileList()->removeAt(index);
    // The next item, if any, becomes current and switches to its profile; with none left the
    // fields and "Credentials" keep their values.
    profileCombo->removeItem(profileCombo->currentIndex());
    save(credentialsDocument);
    Vantorel::Log::debugf("Deleted profile: %s\n", name.toUtf8().constData());
}

void GlobalSettingsDialog::pickSshPublicKey() {
    const QString path = prompts().openFileName(this, tr("Select Public SSH Key"), QDir::homePath() + QStringLiteral("/.ssh"),
                                                tr("Public Key Files (*.pub)"));
    if (path.isEmpty()) {
        Vantorel::Log::debugf("No SSH public key file selected.\n");
        return;
    }
    const QString refusal = publicKeyFileRefusal(path);
    if (!refusal.isEmpty()) {
        Vantorel::Log::warningf("Refused SSH public key file: %s\n", path.toUtf8().constData());
        prompts().warning(this, tr("Select Public SSH Key"), refusal);
        return;
    }
    Vantorel::Log::debugf("Selected SSH public key file: %s\n", path.toUtf8().constData());
    profileEdit("ssh_key")->setText(path);
}

void GlobalSettingsDialog::generateSshKeys() {
    remote::SSHKeyGenRemote dialog(this);
    if (prompts().exec(&dialog) != QDialog::Accepted)
        return;
    const QString path = dialog.publicKeyPath.isEmpty() ? dialog.privateKeyPath + QStringLiteral(".pub") : dialog.publicKeyPath;
    if (!path.isEmpty() && path != QLatin1String(".pub"))
        profileEdit("ssh_key")->setText(path);
}

} // namespace brantel::settings
