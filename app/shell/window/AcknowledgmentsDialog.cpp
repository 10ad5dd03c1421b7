#include "AcknowledgmentsDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cstdio>

#include "ComponentVersions.h"

namespace brantel {

namespace {

QString link(const char* url, const char* text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(url), QLatin1String(text));
}

QLabel* label(QWidget* parent, const QString& text, int pointSize, bool centred) {
    auto* result = new QLabel(text, parent);
    if (pointSize > 0) {
        QFont font = result->font();
        font.setPointSize(pointSize);
        result->setFont(font);
    }
    if (centred)
        result->setAlignment(Qt::AlignCenter);
    return result;
}

} // namespace

void addComponentSection(QDialog* dialog, const QString& title, const QString& intro, const QStringList& rows,
                         QVBoxLayout* layout) {
    layout->addWidget(label(dialog, title, 14, true));
    layout->addWidget(label(dialog, intro, 0, true));

    auto* table = new QWidget(dialog);
    table->setContentsMargins(40, 20, 40, 20);
    auto* grid = new QGridLayout(table);
    const QStringList headers = {QStringLiteral("Component"), QStringLiteral("Version"),
                                 QStringLiteral("License")};
    for (int column = 0; column < headers.size(); ++column) {
        QLabel* header = label(table, headers[column], 0, false);
        QFont font = header->font();
        font.setWeight(QFont::Bold);
        header->setFont(font);
        grid->addWidget(header, 0, column);
    }
    for (int i = 0; i + 2 < rows.size(); i += 3) {
        const int row = i / 3 + 1;
        auto* component = new QLabel(rows[i], table);
        component->setTextFormat(Qt::RichText);
        component->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
        component->setOpenExternalLinks(true);
        grid->addWidget(component, row, 0);
        auto* version = new QLabel(rows[i + 1], table);
        version->setTextFormat(Qt::PlainText);
        grid->addWidget(version, row, 1);
        auto* licence = new QLabel(rows[i + 2], table);
        licence->setTextFormat(Qt::PlainText);
        grid->addWidget(licence, row, 2);
    }
    layout->addWidget(table);
}

AcknowledgmentsDialog::AcknowledgmentsDialog(QWidget* parent) : QDialog(parent) {
    const Libgit2Version git = libgit2Version();
    std::printf("libgit2 version : major %d minor %d rev %d", git.major, git.minor, git.revision);
    std::fflush(stdout);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label(this, QStringLiteral("Acknowledgments"), 18, true));

    const QString lgpl3 = QStringLiteral("GNU Lesser General Public License v3.0");
    const QString lgpl21 = QStringLiteral("GNU Lesser General Public License v2.1");
    addComponentSection(
        this, QStringLiteral("Third Party Components"),
        QStringLiteral("The following open-source components are used in Brantel:"),
        {
            link("https://www.qt.io", "QT"),
            QString::fromLatin1(qVersion()),
            lgpl3,
            link("https://ffmpeg.org", "ffmpeg"),
            ffmpegText(),
            lgpl21,
            link("http://www.libpng.org/pub/png/libpng.html", "libpng"),
            QLatin1String(libpngVersionText),
            QStringLiteral("libpng License"),
            link("https://www.openssl.org", "OpenSSL"),
            opensslText(),
            QStringLiteral("OpenSSL License and SSLeay License"),
            link("https://www.libssh2.org", "libSSH2"),
            libssh2Text(),
            QStringLiteral("3-clause BSD License"),
            link("https://www.ijg.org", "libjpeg"),
            QLatin1String(libjpegVersionText),
            QStringLiteral("libjpeg License"),
            link("https://mariadb.org", "mariadb"),
            QLatin1String(mariadbVersionText),
            lgpl21,
            link("https://libgit2.org", "libgit2"),
            QStringLiteral("%1.%2.%3").arg(git.major).arg(git.minor).arg(git.revision),
            QStringLiteral("GNU General Public License v2.0 with linking exception"),
            link("https://zlib.net", "zlib"),
            QLatin1String(zlibVersionText),
            QStringLiteral("zlib License"),
            link("https://github.com/ggerganov/llama.cpp", "Llama.cpp"),
            QLatin1String(llamaBuildDescription) + QStringLiteral(" Date: ") + QLatin1String(llamaBuildDate),
            QStringLiteral("MIT License"),
        },
        layout);

    const QString commercial = QStringLiteral("Commercial License");
    addComponentSection(this, QStringLiteral("Proprietary Components"),
                        QStringLiteral("Engine and Native Core Pipeline:"),
                        {
                            QStringLiteral("Vantorel Engine"),
                            QStringLiteral("1.0"),
                            commercial,
                            QStringLiteral("Corvane Repository Explorer"),
                            QStringLiteral("1.0"),
                            commercial,
                            QStringLiteral("Ez Automation Language"),
                            QStringLiteral("1.0"),
                            commercial,
                            QStringLiteral("Tessmer Inference Library"),
                            QStringLiteral("1.0"),
                            commercial,
                        },
                        layout);

    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    QFont font = closeButton->font();
    font.setPointSize(14);
    closeButton->setFont(font);
    closeButton->setMinimumSize(150, 50);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(closeButton, 0, Qt::AlignRight);
}

} // namespace brantel
