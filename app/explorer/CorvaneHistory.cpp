/*
 * Two read-only diagnostics of the explorer window. One passes the repository path in the form to
 * the log command and shows the text it returns in a window of its own. The other collects the
 * form's fields, the widget lists and the current repository's state in one string, then sends
 * that string to the debug log line by line. Neither writes to the fields it reads.
 */
#include "Corvane.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <string>

#include "CorvaneForm.h"
#include "GitCommands.h"
#include "Log.h"
#include "Themes.h"
#include "UrlText.h"

using Vantorel::Str;

void Corvane::log()
{
    update();
    // Held in a named variable because argv keeps only a pointer into these bytes; they must live
    // until the command returns.
    const QByteArray path = ui->lineEditPath->text().toUtf8();
    const char* argv[] = {"Corvane", "--git-dir", path.constData()};
    const Str text = brantel::explorer::runLogCommand(3, argv);

    // Created without a parent, so it is a top-level window and no other widget frees it: closing
    // it does, through WA_DeleteOnClose.
    auto* window = new QPlainTextEdit;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setLineWrapMode(QPlainTextEdit::NoWrap);
    window->setReadOnly(true);
    window->setPlainText(QString::fromUtf8(text.c_str() ? text.c_str() : ""));
    window->setWindowTitle(QStringLiteral("Git Log"));
    brantel::resizeForDpi(window, 96.0f);
    window->show();
}

void Corvane::printInfo()
{
    const std::string separator(45, '-');
    std::string out;
    // Each call must end its text with a newline, as the loop at the end splits on it. A value
    // that itself holds a newline comes out as several log lines.
    const auto line = [&out](const std::string& label, const QString& value) {
        out += label;
        out += value.toUtf8().constData();
        out += '\n';
    };
    const auto str = [](const Str& value) { return QString::fromUtf8(value.c_str() ? value.c_str() : ""); };
    // URL fields may carry a user name or token.
    const auto url = [](const QString& value) { return brantel::withoutUrlUserInfo(value); };
    const auto separate = [&] { out += separator + '\n'; };

    separate();
    line("targetRemote: ", str(targetRemote));
    separate();
    line("ui->comboRemotes: ", ui->comboRemotes->currentText());
    // Null entries are skipped but keep their index, so the printed numbers can have gaps. The
    // form's own box is left out because it was printed just above.
    for (int i = 0; i < comboRemotes.getCount(); ++i)
        if (QComboBox* box = comboRemotes.get(i); box && box != ui->comboRemotes)
            line("comboRemotes[" + std::to_string(i) + "]: ", box->currentText());
    separate();
    line("ui->comboBranches: ", ui->comboBranches->currentText());
    for (int i = 0; i < comboBranches.getCount(); ++i)
        if (QComboBox* box = comboBranches.get(i))
            line("comboBranches[" + std::to_string(i) + "]: ", box->currentText());
    separate();
    line("ui->lineEditUrl: ", url(ui->lineEditUrl->text()));
    for (int i = 0; i < lineEditUrls.getCount(); ++i)
        if (QLineEdit* field = lineEditUrls.get(i))
            line("lineEditUrls[" + std::to_string(i) + "]: ", url(field->text()));
    separate();
    line("ui->lineEditPath: ", ui->lineEditPath->text());
    for (int i = 0; i < lineEditPaths.getCount(); ++i)
        if (QLineEdit* field = lineEditPaths.get(i))
            line("lineEditPaths[" + std::to_string(i) + "]: ", field->text());
    separate();
    line("currentRemoteUrl: ", url(str(currentRemoteUrl)));
    line("targetTreeBranch: ", str(targetTreeBranch));
    line("isRemoteMode: ", QString::number(isRemoteMode ? 1 : 0));
    separate();
    line("currentRepo.actionStatus: ", str(currentRepo.actionStatus));
    line("currentRepo.branch: ", str(currentRepo.branch));
    line("currentRepo.localPath: ", str(currentRepo.localPath));
    line("currentRepo.remote: ", url(str(currentRepo.remote)));
    line("currentRepo.remoteName: ", str(currentRepo.remoteName));
    line("currentRepo.repoName: ", str(currentRepo.repoName));
    line("currentRepo.serverUrl: ", url(str(currentRepo.serverUrl)));
    line("currentRepo.serverName: ", str(currentRepo.serverName));
    line("currentRepo.status: ", str(currentRepo.status));
    line("currentRepo.statusMessage: ", str(currentRepo.statusMessage));
    separate();

    // One debug line per item, as the channel keeps them.
    size_t start = 0;
    // Relies on the text ending in a newline: otherwise find returns npos, and npos + 1 wraps
    // start back to 0, so the loop never ends. With "ab\ncd\n", start goes 0, 3, 6 and stops at
    // the size.
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        Vantorel::Log::debug(Str(out.substr(start, end - start + 1).c_str()));
        start = end + 1;
    }
}
