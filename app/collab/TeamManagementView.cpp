/*
 * Shows the members of a project as rows of a tree and opens the dialog that invites new ones.
 * refreshMembers does the main work: it fetches the list through the client, shows or clears the
 * failure message, and builds the rows anew. It runs at construction, on the refresh button and
 * after the invite dialog. Both the fetch and the dialog let events run while they wait, so the
 * code after them checks that the view still exists.
 */
#include "TeamManagementView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "IconFont.h"
#include "InviteDialog.h"
#include "ProjectClient.h"
#include "ProjectWidgetStyles.h"
#include "Prompts.h"

namespace brantel::collab {

namespace {

const char* const cellStyle = "background: transparent; color: white; font: 18px;";

// A stamp that is not set, such as the accepted date of an open invitation, is invalid and gives
// "N/A" instead of an empty cell.
QString dateCell(const QDateTime& stamp) {
    return stamp.isValid() ? stamp.toString(Qt::ISODate) : QStringLiteral("N/A");
}

} // namespace

TeamManagementView::TeamManagementView(ProjectClient* projects, QWidget* parent) : QWidget(parent), client(projects) {
    setObjectName(QStringLiteral("TeamManagementView"));
    auto* layout = new QVBoxLayout(this);
    failureLabel = new QLabel(this);
    failureLabel->setObjectName(QStringLiteral("memberFailureLabel"));
    failureLabel->setWordWrap(true);
    failureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failureLabel->hide();
    layout->addWidget(failureLabel);
    // refreshMembers addresses these columns by number, so the order here is fixed: role box in 2,
    // check box in 4, buttons in 7.
    tree = makeProjectTree(this, "memberTree",
                           {tr("User"), tr("Email"), tr("Access"), tr("Status"), tr("Is Active"), tr("Invitation Date"),
                            tr("Accepted Date"), tr("Actions")},
                           QHeaderView::Interactive);
    layout->addWidget(tree);

    refreshButton = new QPushButton(tr("Refresh Members"), this);
    refreshButton->setObjectName(QStringLiteral("refreshMembersButton"));
    addButton = new QPushButton(tr("Add Members"), this);
    addButton->setObjectName(QStringLiteral("addMembersButton"));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    for (QPushButton* button : {refreshButton, addButton}) {
        button->setStyleSheet(projectButtonStyle());
        row->addWidget(button);
    }
    layout->addLayout(row);
    connect(refreshButton, &QPushButton::clicked, this, &TeamManagementView::refreshMembers);
    connect(addButton, &QPushButton::clicked, this, &TeamManagementView::addMemberRequested);
    // Passes the clicked row on to outside listeners. The pointer is good only until the next
    // refresh, which clears the tree.
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { emit memberSelected(item); });

    setWindowTitle(tr("Team Management"));
    resize(1920, 768);
    refreshMembers();
    const int w = width();
    // One share for each header, in the same order; a new column needs its own share and a higher
    // loop limit. At a width of 1920 the first three columns get 288, 384 and 288 pixels. The
    // widths are set once, and the user can drag them afterwards.
    const double shares[] = {0.15, 0.20, 0.15, 0.10, 0.10, 0.15, 0.15, 0.10};
    for (int column = 0; column < 8; ++column)
        tree->setColumnWidth(column, int(w * shares[column]));
}

void TeamManagementView::refreshMembers() {
    // The fetch waits in a local event loop: the view may be gone when it returns.
    const QPointer<TeamManagementView> self(this);
    const QList<KanbanMember> members = client->fetchProjectMembers();
    if (!self)
        return;
    // Read after the fetch, to tell a failed request from a project without members. An empty text
    // means success and also hides the message of an earlier failure.
    const QString failure = client->lastMembersFailure();
    failureLabel->setText(failure.isEmpty() ? QString() : tr("The team members could not be loaded: ") + failure);
    failureLabel->setVisible(!failure.isEmpty());
    // Removes the previous rows together with their widgets; without it each refresh would add the
    // members a second time.
    tree->clear();
    for (const KanbanMember& member : members) {
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, member.user_name);
        item->setText(1, member.user_email);
        item->setText(3, member.status);
        item->setText(5, dateCell(member.invitation_date));
        item->setText(6, dateCell(member.accepted_date));
        // The handlers below run long after this loop, when the list and the member reference are
        // gone, so they capture this copy by value.
        const QString name = member.user_name;

        auto* role = new QComboBox();
        role->addItems({QStringLiteral("admin"), QStringLiteral("write"), QStringLiteral("read")});
        role->setStyleSheet(QLatin1String(cellStyle));
        // Set before the signal is connected, so that filling in the member's role is not reported
        // as a change. The check box below follows the same order.
        role->setCurrentText(member.role);
        connect(role, &QComboBox::currentTextChanged, this,
                [name](const QString& text) { qDebug() << "Role changed for" << name << "to" << text; });
        // The tree takes ownership of the widget, which is why it was made without a parent.
        tree->setItemWidget(item, 2, role);

        auto* active = new QCheckBox();
        active->setStyleSheet(QLatin1String(cellStyle));
        active->setChecked(member.is_active);
        connect(active, &QCheckBox::toggled, this, [name](bool on) {
            qDebug() << "Is Active toggled for" << name << "to" << (on ? "Yes" : "No");
        });
        tree->setItemWidget(item, 4, active);

        auto* actions = new QWidget();
        actions->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        actions->setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        auto* remove = new QPushButton(QString(QChar(0xF2ED)), actions);
        remove->setObjectName(QStringLiteral("deleteMemberButton"));
        remove->setFont(loadFontAwesomeFont());
        remove->setFixedSize(25, 30);
        remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        remove->setToolTip(tr("Delete"));
        remove->setStyleSheet(QStringLiteral("background: transparent; color: white; font: 18px; border: none;"));
        connect(remove, &QPushButton::clicked, this, [name] { qDebug() << "Delete clicked for" << name; });
        row->addWidget(remove);
        // An exact, case-sensitive match: only a member whose status reads "Pending" gets the two
        // answer buttons.
        if (member.status == QLatin1String("Pending")) {
            auto* accept = new QPushButton(tr("Accept"), actions);
            auto* decline = new QPushButton(tr("Decline"), actions);
            // The raw item pointer works here because the button sits in that same row's widget
            // and goes when the row is cleared.
            connect(accept, &QPushButton::clicked, this, [this, item] { acceptInvitationRequested(item); });
            connect(decline, &QPushButton::clicked, this, [this, item] { declineInvitationRequested(item); });
            row->addWidget(accept);
            row->addWidget(decline);
        }
        tree->setItemWidget(item, 7, actions);
    }
}

void TeamManagementView::addMemberRequested() {
    qDebug() << "Add Member button clicked.";
    // The dialog is this view's child: closing the view during the modal run takes it along.
    const QPointer<TeamManagementView> self(this);
    const QPointer<InviteDialog> dialog = new InviteDialog(this, client->currentProjectUuid());
    prompts().exec(dialog);
    // If the view went during the modal run, the dialog went with it, and this deletes null, which
    // does nothing.
    delete dialog.data();
    // The list is fetched again however the dialog was closed, since its result is not looked at.
    if (self)
        refreshMembers();
}

// Like the two methods after it, this needs a row that is still in the tree: a null item, or one
// from before a refresh, can't be read. Column 0 holds the user name.
void TeamManagementView::changeRoleRequested(QTreeWidgetItem* item) {
    qDebug() << "Change role requested for:" << item->text(0);
}

void TeamManagementView::acceptInvitationRequested(QTreeWidgetItem* item) {
    qDebug() << "Accept invitation requested for:" << item->text(0);
}

void TeamManagementView::declineInvitationRequested(QTreeWidgetItem* item) {
    qDebug() << "Decline invitation requested for:" << item->text(0);
}

} // namespace brantel::collab
