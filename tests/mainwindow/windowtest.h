#pragma once

// Helpers of the main-window and start-up tests: one offscreen application
// for the test program, settings fixtures and a closer for message boxes.

#include "corpus.h"
#include "playback/output.h"
#include "shell/application.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tavlo::test {

// An output that drops every message: what the built-in synthesizer's id
// opens in these tests, so that no window loads the SoundFont or needs a
// sound card. A test that records id 0 puts its own connection and calls
// silenceOutputs() when it is done.
class SilentOutput : public tavlo::midi::OutputConnection {
public:
    int send(std::uint32_t) override { return 0; }
    void reset() override {}
};

inline void silenceOutputs()
{
    static const auto silent = std::make_shared<SilentOutput>();
    tavlo::midi::testing::putConnection(0, {}, silent);
}

inline TavloApplication& application()
{
    static TavloApplication* app = [] {
        silenceOutputs();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Crash reports of in-process start-ups go to a temporary data folder.
        static QTemporaryDir dataHome;
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        static int argc = 1;
        static char name[] = "mainwindow_tests";
        static char* argv[] = {name, nullptr};
        QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar"));
        return new TavloApplication(argc, argv);
    }();
    return *app;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The update host of every test settings file: a loopback port on which
// nobody listens, so that no check ever leaves the machine.
inline constexpr char loopbackUpdateHost[] = "[Updates]\nHost=127.0.0.1\nPort=1\n";

// A settings file in a temporary folder: no output device, no update check
// at start-up (and a loopback update host), plus the given INI lines.
struct SettingsFixture {
    explicit SettingsFixture(const QByteArray& extra = QByteArray())
    {
        path = dir.filePath(QStringLiteral("TavloGuitar.ini"));
        writeFile(path, "[Playback]\nDevice=@none\n[Startup]\nCheckUpdates=false\n" + QByteArray(loopbackUpdateHost) +
                            extra);
    }

    QTemporaryDir dir;
    QString path;
};

// Answers every message box that opens while it lives, keeping title and
// text. A box button whose text is `clickButton` is clicked; with
// `answerYes` a question is answered Yes; other boxes end with OK. Closes the
// dialogs and popup menus named in `answers` (by object name or window title),
// calling their answer first when one is given. Answers the unsaved-changes
// prompt ("UnsavedScorePrompt", with `promptAnswer`) and file dialogs (the
// next name of `fileNames`; an empty name or none left cancels).
class BoxCloser {
public:
    using Answer = std::function<void(QWidget*)>;

    BoxCloser()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (!widget->isVisible())
                    continue;
                if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                    if (handled.contains(box))
                        continue;
                    handled << box;
                    if (onBox)
                        onBox(box);
                    titles << box->windowTitle();
                    texts << box->text();
                    formats << box->textFormat();
                    detailedTexts << box->detailedText();
                    buttonCounts << box->buttons().size();
                    QStringList names;
                    QAbstractButton* chosen = nullptr;
                    for (QAbstractButton* button : box->buttons()) {
                        names << button->text();
                        if (!clickButton.isEmpty() && button->text() == clickButton)
                            chosen = button;
                    }
                    buttons << names.join(QLatin1Char('|'));
                    if (!chosen && answerYes)
                        chosen = box->button(QMessageBox::Yes);
                    if (chosen)
                        QMetaObject::invokeMethod(chosen, "click", Qt::QueuedConnection);
                    else
                        box->done(QMessageBox::Ok);
                    continue;
                }
                auto answer = answers.constFind(widget->objectName());
                if (answer == answers.constEnd())
                    answer = answers.constFind(widget->windowTitle());
                if (answer != answers.constEnd()) {
                    closed << (widget->objectName().isEmpty() ? widget->windowTitle() : widget->objectName());
                    if (*answer)
                        (*answer)(widget);
                    if (!widget->isVisible())
                        continue;
                    if (auto* dialog = qobject_cast<QDialog*>(widget))
                        dialog->reject();
                    else
                        widget->close();
                    continue;
                }
                if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
                    if (handled.contains(dialog))
                        continue;
                    handled << dialog;
                    fileDialogTitles << dialog->windowTitle();
                    fileDialogSelections << dialog->selectedFiles().value(0);
                    const QString name = fileNames.isEmpty() ? QString() : fileNames.takeFirst();
                    if (name.isEmpty()) {
                        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                    } else {
                        dialog->selectFile(name);
                        // selectFile leaves the name box alone once it has the
                        // focus, which the window may give it at any moment.
                        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                            edit->setText(QFileInfo(name).absoluteFilePath());
                        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                    }
                    continue;
                }
                if (auto* prompt = qobject_cast<QDialog*>(widget);
                    prompt && prompt->objectName() == QLatin1String("UnsavedScorePrompt")) {
                    if (handled.contains(prompt))
                        continue;
                    handled << prompt;
                    promptTitles << prompt->windowTitle();
                    if (auto* label = prompt->findChild<QLabel*>(QStringLiteral("SaveChangesText")))
                        promptTexts << label->text();
                    QMetaObject::invokeMethod(prompt, "done", Qt::QueuedConnection, Q_ARG(int, promptAnswer));
                    continue;
                }
                // Optionally any other dialog or popup: for runs over many
                // commands, each of which may open its own window.
                if (!closeEveryDialog || !(qobject_cast<QDialog*>(widget) || qobject_cast<QMenu*>(widget)))
                    continue;
                closed << (widget->objectName().isEmpty() ? widget->windowTitle() : widget->objectName());
                if (auto* dialog = qobject_cast<QDialog*>(widget))
                    dialog->reject();
                else
                    widget->close();
            }
            handled.removeAll(QPointer<QWidget>());
        });
        timer.start();
    }

    QTimer timer;
    QStringList titles;
    QStringList texts;
    QStringList detailedTexts;
    QStringList buttons;
    QList<Qt::TextFormat> formats;
    QList<int> buttonCounts;
    QHash<QString, Answer> answers;
    QStringList closed;
    // Also rejects every other visible dialog and closes every popup menu.
    bool closeEveryDialog = false;
    bool answerYes = false;
    // Called with each message box before it is answered.
    std::function<void(QMessageBox*)> onBox;
    QString clickButton;
    int promptAnswer = QDialogButtonBox::Cancel;
    QStringList promptTitles;
    QStringList promptTexts;
    QStringList fileNames;
    QStringList fileDialogTitles;
    QStringList fileDialogSelections;
    QList<QPointer<QWidget>> handled;
};

// The corpus score of the load tests (9 tracks, 224 bars).
inline QString canonScore()
{
    return QString::fromStdString((corpusDir() / "gp5" / "canon.gp5").string());
}

}  // namespace tavlo::test
