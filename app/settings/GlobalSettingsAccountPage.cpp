// The "Account" page: the user's name and e-mail address in the account settings, saved at each
// keystroke as typed, and the application-data folder with a button that opens it.
#include "GlobalSettingsDialog.h"

#include "AppData.h"
#include "DicVar.h"
#include "PageParts.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "UrlOpener.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace brantel::settings {

// Works in three passes: the widgets are created, then filled from the stores, and only then is
// saving connected for the two editable fields. It leaves commitIdentityLine and appDataFolderPath
// behind for showCommitIdentity and openAppDataFolder.
QWidget* GlobalSettingsDialog::buildAccountPage() {
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("AccountPage"));
    auto* layout = new QVBoxLayout(page);
    QFormLayout* form = pageForm();
    layout->addLayout(form);
    const QFont arial(QStringLiteral("Arial"), 14);

    auto* avatar = new QLabel(tr("<Avatar Placeholder>"), page);
    // With automatic text format the label could take the angle brackets of the placeholder for a
    // tag and show nothing.
    avatar->setTextFormat(Qt::PlainText);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFont(arial);
    form->addRow(new QLabel(tr("Profile Picture/Avatar"), page), avatar);
    // Pairs each store key with its field for the connecting loop further down. The keys are
    // string literals, so the bare pointers stay valid inside the handlers.
    QList<QPair<const char*, QLineEdit*>> fields;
    for (const auto& [label, key] : {std::pair{"User Name", "name"}, std::pair{"Email", "email"}}) {
        auto* field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("Account_%1").arg(QLatin1String(key)));
        field->setFont(arial);
        // Set before textChanged is connected, so opening the page does not save the account
        // settings again.
        field->setText(QString::fromUtf8(Vantorel::orEmpty(accountSettings.getVar(key)->getValue())));
        // A form lays out its labels in one column, so passing labelWidth for the first row is
        // enough.
        if (fields.isEmpty())
            form->addRow(rowLabel(tr(label), page, labelWidth), field);
        else
            form->addRow(new QLabel(tr(label), page), field);
        fields.emplaceBack(key, field);
    }
    // The identity every commit carries is the active profile's (the one typed at first start
    // before any profile): shown here, edited on the Profile page.
    commitIdentityLine = new QLineEdit(page);
    commitIdentityLine->setObjectName(QStringLiteral("Account_identity"));
    commitIdentityLine->setFont(arial);
    commitIdentityLine->setReadOnly(true);
    commitIdentityLine->setToolTip(tr("The author name and email of your commits; change them on the Profile page."));
    form->addRow(new QLabel(tr("Commit Identity"), page), commitIdentityLine);
    showCommitIdentity();
    applyFormStyleSheet(form);
    for (const auto& [key, field] : std::as_const(fields))
        connect(field, &QLineEdit::textChanged, this, [this, key = key](const QString& text) {
            accountSettings.getVar(key)->setString(text.toUtf8().constData());
            save(accountSettings);
        });

    layout->addStretch(1);
    // Kept in a member because the button's slot, openAppDataFolder, takes no argument and reads
    // the path from there.
    appDataFolderPath = toQString(appDataFolder());
    auto* folderRow = new QHBoxLayout();
    auto* folderLine = new QLineEdit(tr("Application Roaming Path: ") + appDataFolderPath, page);
    folderLine->setObjectName(QStringLiteral("AppDataFolder"));
    folderLine->setReadOnly(true);
    folderLine->setCursorPosition(0);
    folderLine->setFont(QFont(QStringLiteral("Arial"), 12));
    folderLine->setStyleSheet(QStringLiteral("background-color: transparent; color: #7f7f83;"));
    auto* showFolder = new QPushButton(tr("Show Folder"), page);
    showFolder->setObjectName(QStringLiteral("ShowFolder"));
    showFolder->setStyleSheet(QStringLiteral("QPushButton { color: #7f7f83; } QPushButton:hover { color: white; }"));
    folderRow->addWidget(folderLine, 1);
    folderRow->addWidget(showFolder);
    layout->addLayout(folderRow);
    connect(showFolder, &QPushButton::clicked, this, &GlobalSettingsDialog::openAppDataFolder);
    return page;
}

// Can be called before the Account page is built: without the line edit it does nothing, and
// buildAccountPage calls it once the field exists.
void GlobalSettingsDialog::showCommitIdentity() {
    if (!commitIdentityLine)
        return;
    // A stored text "(null)" counts as no value, as does one made of blanks.
    const auto value = [](const char* key) {
        const QString text = credentialText(key).trimmed();
        return text == QLatin1String("(null)") ? QString() : text;
    };
    const QString name = value("name");
    const QString email = value("email");
    // The hint appears only when both parts are empty; a name "dev" without an email gives "dev
    // <>". Both values go into one arg call, so a "%2" inside the name is not taken for a place
    // marker.
    commitIdentityLine->setText(name.isEmpty() && email.isEmpty()
                                    ? tr("None yet: set Author Name and Email on the Profile page")
                                    : QStringLiteral("%1 <%2>").arg(name, email));
    // Shows the start of a long identity rather than its end.
    commitIdentityLine->setCursorPosition(0);
}

void GlobalSettingsDialog::openAppDataFolder() {
    openUrl(QUrl::fromLocalFile(appDataFolderPath));
}

} // namespace brantel::settings
