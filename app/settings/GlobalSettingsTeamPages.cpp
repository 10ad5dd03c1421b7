// The "Teams" and "Organisations" pages: forms whose contents are neither loaded nor stored.
#include "GlobalSettingsDialog.h"

#include "PageParts.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextEdit>

namespace brantel::settings {

// The first label comes from rowLabel to get the common font and width; for the second row
// QFormLayout creates the label from the string itself.
QWidget* GlobalSettingsDialog::buildTeamsPage() {
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("TeamsPage"));
    QFormLayout* form = pageForm();
    // pageForm returns a layout without an owner, and setLayout hands it to the page, which
    // deletes it. The organisations page relies on the same step.
    page->setLayout(form);
    form->addRow(rowLabel(tr("Team Name"), page, labelWidth), new QLineEdit(page));
    form->addRow(tr("List of Users"), new QTextEdit(page));
    applyFormStyleSheet(form);
    return page;
}

QWidget* GlobalSettingsDialog::buildOrganisationsPage() {
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("OrganisationsPage"));
    QFormLayout* form = pageForm();
    page->setLayout(form);
    form->addRow(rowLabel(tr("Organisation Name"), page, labelWidth), new QLineEdit(page));
    applyFormStyleSheet(form);
    return page;
}

} // namespace brantel::settings
