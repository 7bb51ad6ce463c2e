// The window's services around a run: languages, settings, the log file, closing, pages and the
// hidden Service item.

#include "LogFile.h"
#include "ModalAnswerer.h"
#include "ProgramFolder.h"
#include "ProgramPages.h"
#include "ProgramSettings.h"
#include "ScriptedSuite.h"
#include "XBitmapButton.h"
#include "k7Aid_TraxWhitebaseDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// Records the pages handed to the desktop.
class PageRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList opened;

public slots:
    // The slot is named by the string "open" that initTestCase passes to
    // QDesktopServices::setUrlHandler, which calls it by that name. toLocalFile turns the file URL
    // into a path, so tests can compare it with folder.filePath.
    void open(const QUrl& url) { opened << url.toLocalFile(); }
};

// Counts the language-change events a window receives.
class LanguageChangeCounter : public QObject
{
public:
    int count = 0;

protected:
    // The filter only counts. It returns false for every event, so every event still reaches the
    // window.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++count;
        return false;
    }
};

// Qt Test runs initTestCase once and init before each test. Each name_data function supplies the
// rows for its test. folder and pages outlive the single tests, so files added by one test are
// still there for the later ones.
class MainDialogServicesTest : public QObject
{
    Q_OBJECT

private:
    // One short failing run, so that the window holds a log.
    static void runOnce(ScriptedMainDialog& window, QStringList& journal)
    {
        // The window calls this factory when onStart begins a run. It captures journal by
        // reference, so the caller's list must live until the run has ended.
        window.makeSuite = [&]
        {
            auto* suite = new ScriptedSuite(QStringLiteral("Vistra Pro Tests"));
            auto* test = new ScriptedTest("General Information", 1, journal);
            // A single false verdict makes the one step fail, so the log ends in the "*** FAIL
            // ***" line that the saved-file rows expect.
            test->verdicts = {false};
            test->repeatable = false;
            suite->addTest(test);
            return suite;
        };
        window.onStart();
        // This polls with event processing for up to 5 seconds. A QVERIFY failing here returns
        // only from this helper, not from the calling test.
        QVERIFY(QTest::qWaitFor([&] { return !window.isRunInProgress(); }, 5000));
    }
    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        // A missing or unreadable file gives an empty array, so the comparison against the
        // expected contents fails instead of aborting.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QByteArray utf16WithMark(const QString& text)
    {
        // A U+FEFF mark goes in front, then the raw UTF-16 units are copied in the host's byte
        // order. On a little-endian host this gives the FF FE start that theSavedFileHoldsTheLogs
        // also checks.
        const QString marked = QChar(QChar::ByteOrderMark) + text;
        // size() counts 16-bit units, so doubling it gives the byte length. For example, "ab" with
        // the mark is 3 units and 6 bytes.
        return QByteArray(reinterpret_cast<const char*>(marked.utf16()), marked.size() * 2);
    }
    static QStringList texts(const QList<QAction*>& actions)
    {
        QStringList result;
        for (QAction* action : actions)
            result << action->text();
        return result;
    }

    ProgramFolder folder;
    PageRecorder pages;

private slots:
    void initTestCase()
    {
        // Besides English and German there are two files with unusual case, "Fr" and "ar". The
        // menu must list them after English, in an order that ignores letter case: ar, Deutsch,
        // Fr.
        folder.addEnglish();
        folder.addGerman();
        folder.addTranslation(QStringLiteral("Strings_Fr.qm"),
                              {{QStringLiteral("QObject"), {{"Platform", "Plateforme"}}}});
        folder.addTranslation(QStringLiteral("Strings_ar.qm"),
                              {{QStringLiteral("QObject"), {{"Platform", "x"}}}});
        // Opening WriteOnly creates an empty file that does not end in .qm. The four expected menu
        // entries show that such a file gets no entry. The QFile closes when it goes out of scope.
        QFile notes(folder.filePath(QStringLiteral("Languages/notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // Every file: URL passed to QDesktopServices goes to pages.open instead of a real viewer.
        // This lets the page tests see exactly what would have been shown.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &pages, "open");
    }

    void init()
    {
        // Each temporary ProgramSettings sees the data stored through the others. Clearing here
        // means every test starts with no language and no save folder.
        ProgramSettings().clear();
        pages.opened.clear();
    }

    void theLanguageMenuPutsEnglishFirst()
    {
        k7Aid_MainDialog window;
        const QList<QAction*> entries = window.languageMenu->actions();
        // The two added files appear under the suffix of their file name.
        QCOMPARE(texts(entries), (QStringList{"English", "ar", "Deutsch", "Fr"}));
        QStringList files;
        for (QAction* entry : entries)
            files << entry->whatsThis();
        // whatsThis holds each entry's file name, which ties a menu position to its translation
        // file.
        QCOMPARE(files, (QStringList{"Strings_en.qm", "Strings_ar.qm", "Strings_de.qm", "Strings_Fr.qm"}));
        QVERIFY(entries.at(0)->isChecked());
        // With nothing stored, start-up checks the first entry and writes its index 0 back.
        QCOMPARE(ProgramSettings().value(ProgramSettings::languageId).toInt(), 0);
    }

    void theStoredLanguageIsApplied_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("chosen");
        // A valid stored index is applied. An index past the four entries, or a negative one,
        // falls back to entry 0, and the fallback is stored.
        QTest::newRow("German") << 2 << 2;
        QTest::newRow("beyond the menu") << 9 << 0;
        QTest::newRow("none before") << -1 << 0;
    }

    void theStoredLanguageIsApplied()
    {
        QFETCH(int, stored);
        QFETCH(int, chosen);
        ProgramSettings().setValue(ProgramSettings::languageId, stored);
        k7Aid_MainDialog window;
        const QList<QAction*> entries = window.languageMenu->actions();
        for (int position = 0; position < entries.size(); ++position)
            QCOMPARE(entries.at(position)->isChecked(), position == chosen);
        QCOMPARE(ProgramSettings().value(ProgramSettings::languageId).toInt(), chosen);
    }

    // A start-up that finds the language it applies stored already leaves the settings file alone.
    void anUnchangedLanguageIsNotWrittenAgain()
    {
        QString file;
        {
            ProgramSettings stored;
            stored.setValue(ProgramSettings::languageId, 2);
            stored.sync();
            file = stored.fileName();
        }
        // Zero-initialised, so the fields compare predictably even if stat were to fail.
        struct stat before = {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
        {
            k7Aid_MainDialog window;
            QVERIFY(window.languageMenu->actions().at(2)->isChecked());
        }
        struct stat after = {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
        // A write replaces the file by a new one.
        QCOMPARE(after.st_ino, before.st_ino);
        // The nanosecond part of the modification time also catches a rewrite in place within the
        // same second, which the inode check alone would miss.
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }

    void switchingTheLanguageRenewsTheTexts()
    {
        k7Aid_MainDialog window;
        QCOMPARE(window.fileMenu->title(), QStringLiteral("&File"));
        window.testText->setPlainText(QStringLiteral("old log"));
        // Index 2 is Deutsch in the menu order checked above. The switch replaces the shown log
        // with the welcome text, stores the index and moves the check mark.
        window.onLanguageChange(2);
        QCOMPARE(window.fileMenu->title(), QStringLiteral("&Datei"));
        QVERIFY(window.testText->toPlainText().startsWith(QStringLiteral("This test application")));
        QCOMPARE(ProgramSettings().value(ProgramSettings::languageId).toInt(), 2);
        QVERIFY(window.languageMenu->actions().at(2)->isChecked());
        QVERIFY(!window.languageMenu->actions().at(0)->isChecked());
        // Going back to index 0 brings back "&File", so the German translation is removed rather
        // than stacked.
        window.onLanguageChange(0);
        QCOMPARE(window.fileMenu->title(), QStringLiteral("&File"));
    }

    // A change of language shows the welcome text; the run's next step shows its whole log again.
    void theNextStepShowsTheLogAgainAfterTheWelcomeText()
    {
        QStringList journal;
        ScriptedMainDialog window;
        window.makeSuite = [&]
        {
            auto* suite = new ScriptedSuite;
            suite->addTest(new ScriptedTest("Intro", 1, journal));
            auto* emission = new ScriptedTest("Emission Test", 3, journal);
            emission->emission = true;
            suite->addTest(emission);
            return suite;
        };
        window.show();
        window.onStart();
        // QTRY_VERIFY keeps processing events until the second test's emission dialog is shown.
        QTRY_VERIFY(visibleEmissionDialog() != nullptr);
        // The emission test's title waits for its first step.
        QCOMPARE(window.testText->toPlainText() + QStringLiteral("\nEmission Test\n"), window.displayLog());
        // A change of language in the middle of the run replaces the shown log with the welcome
        // text.
        window.onLanguageChange(2);
        QVERIFY(window.testText->toPlainText().startsWith(QStringLiteral("This test application")));

        // Continue advances the emission test by one step. The journal then holds the intro step
        // and this step, and the display is back to the full log.
        QTest::mouseClick(visibleEmissionDialog()->buttonContinue, Qt::LeftButton);
        QCOMPARE(journal.size(), 2);
        QCOMPARE(window.testText->toPlainText(), window.displayLog());
        // After the remaining steps the display must still match the log, which begins with the
        // first test's title.
        QVERIFY(QTest::qWaitFor([&] { return !window.isRunInProgress(); }, 5000));
        QCOMPARE(window.testText->toPlainText(), window.displayLog());
        QVERIFY(window.displayLog().startsWith(QStringLiteral("Intro\n")));
    }

    void theSavedFileHoldsTheLogs_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("expected");
        // This is the single failing step that runOnce produces.
        const QString english = QStringLiteral("General Information\n  Step one 0\n\n*** FAIL ***\n");
        QTest::newRow("first language") << 0 << english;
        // With German as the language, the file holds the German log, a line of asterisks, and
        // then the English log. With English only the English log is written.
        QTest::newRow("German") << 2
                                << QStringLiteral(
                                       "Allgemeine Informationen\n  Schritt eins 0\n\n*** FEHLER ***\n"
                                       "\n\n**************************\n\n") +
                                       english;
    }

    void theSavedFileHoldsTheLogs()
    {
        QFETCH(int, language);
        QFETCH(QString, expected);
        ProgramSettings().setValue(ProgramSettings::languageId, language);
        QStringList journal;
        ScriptedMainDialog window;
        runOnce(window, journal);
        ModalAnswerer answerer;
        const QString path = folder.filePath(QStringLiteral("saved.txt"));
        // Removing the file first avoids the replace question that an existing file would raise.
        QFile::remove(path);
        answerer.chooseFile(path);
        window.onSave();
        QVERIFY(window.isSaved());
        const QByteArray bytes = fileBytes(path);
        // The first two bytes check for a little-endian UTF-16 byte-order mark before the whole
        // contents are compared.
        QCOMPARE(bytes.left(2), QByteArray("\xFF\xFE"));
        QCOMPARE(bytes, utf16WithMark(expected));
    }

    void theLogNameComesFromTheSuite_data()
    {
        QTest::addColumn<QString>("suiteName");
        QTest::addColumn<QString>("expected");
        // Spaces become underscores and the trailing "Tests" is dropped, leaving an underscore
        // before the date. For the no-device name nothing is dropped and the date follows without
        // a separator.
        QTest::newRow("Pro") << "Vistra Pro Tests"
                             << "Vistra_Pro_2024-05-07";
        QTest::newRow("no device") << "No Devices Found"
                                   << "No_Devices_Found2024-05-07";
        QTest::newRow("Trax") << "Vistra Trax Tests"
                              << "Vistra_Trax_2024-05-07";
    }

    void theLogNameComesFromTheSuite()
    {
        QFETCH(QString, suiteName);
        QFETCH(QString, expected);
        // A fixed date keeps the expected name stable.
        QCOMPARE(logFileName(suiteName, QDate(2024, 5, 7)), expected);
    }

    void aNameWithoutADotGetsTheSuffix_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        // A suffix is added only when the last part of the path has no dot. A dot in a folder name
        // does not count, and a trailing dot already counts as a suffix.
        QTest::newRow("no dot") << "/logs/run"
                                << "/logs/run.log";
        QTest::newRow("dot in a folder only") << "/my.logs/run"
                                              << "/my.logs/run.log";
        QTest::newRow("own suffix") << "/logs/run.txt"
                                    << "/logs/run.txt";
        QTest::newRow("trailing dot") << "/logs/run."
                                      << "/logs/run.";
    }

    void aNameWithoutADotGetsTheSuffix()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        QCOMPARE(withDefaultSuffix(chosen, QStringLiteral(".log")), expected);
    }

    void savingRemembersTheFolderAndProposesTheLogName()
    {
        QStringList journal;
        ScriptedMainDialog window;
        runOnce(window, journal);
        ModalAnswerer answerer;
        // "first" has no dot, so the log is written as first.log and its folder becomes the stored
        // save path.
        answerer.chooseFile(folder.filePath(QStringLiteral("first")));
        window.onSave();
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("first.log"))));
        QCOMPARE(ProgramSettings().value(ProgramSettings::savePath).toString(), folder.path());

        window.onSave(); // cancelled: the log stays saved
        QVERIFY(window.isSaved());
        // The second dialog proposes the stored folder joined with the name built from the suite
        // and today's date.
        const QString logName = logFileName(QStringLiteral("Vistra Pro Tests"), QDate::currentDate());
        QCOMPARE(answerer.proposedFiles.at(1), folder.filePath(logName));
    }

    void qtsOwnButtonsSpeakTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("English") << 0 << QStringList{"Save", "Cancel"};
        QTest::newRow("German") << 2 << QStringList{"Speichern", "Abbrechen"};
    }

    void qtsOwnButtonsSpeakTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QStringList, buttons);
        ProgramSettings().setValue(ProgramSettings::languageId, language);
        QStringList journal;
        ScriptedMainDialog window;
        runOnce(window, journal);
        QStringList seen;
        // onSave blocks inside the file dialog's own event loop. This timer fires within that loop
        // every 20 ms to inspect the dialog.
        QTimer lookout;
        connect(&lookout, &QTimer::timeout, this,
                [&]
                {
                    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    if (dialog == nullptr)
                        return;
                    for (QPushButton* button : dialog->findChildren<QPushButton*>())
                        if (button->isVisible())
                            seen << button->text().remove(QLatin1Char('&'));
                    // Rejecting ends the dialog so that onSave returns. Later ticks find no modal
                    // file dialog and do nothing.
                    dialog->reject();
                });
        lookout.start(20);
        window.onSave();
        // Sorting both lists makes the check independent of the order of the buttons.
        seen.sort();
        buttons.sort();
        QCOMPARE(seen, buttons);
    }

    // Whether the windows are told to renew their texts depends on the program's own file alone: a
    // language whose file cannot be read tells them as often whether Qt has a translation of its own
    // for it ("pl") or not ("xx").
    void qtsOwnTranslationChangesNoLanguageChangeEvents()
    {
        // These files are not valid translations. Their names sort after the others, so they
        // become the last two menu entries.
        const QStringList unreadable{QStringLiteral("Strings_pl.qm"), QStringLiteral("Strings_xx.qm")};
        for (const QString& name : unreadable)
        {
            QFile file(folder.filePath(QStringLiteral("Languages/") + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a translation");
        }
        // The files are removed once the menu is built, so choosing either entry later finds
        // nothing it can load.
        k7Aid_MainDialog window;
        for (const QString& name : unreadable)
            QFile::remove(folder.filePath(QStringLiteral("Languages/") + name));
        const QList<QAction*> entries = window.languageMenu->actions();
        QCOMPARE(entries.at(entries.size() - 2)->whatsThis(), unreadable.at(0));
        QCOMPARE(entries.constLast()->whatsThis(), unreadable.at(1));

        LanguageChangeCounter counter;
        window.installEventFilter(&counter);
        QList<int> events;
        // Each unreadable entry is reached from German, index 2, so every switch is a real change
        // of language.
        for (int position :
             {2, static_cast<int>(entries.size()) - 2, 2, static_cast<int>(entries.size()) - 1})
        {
            counter.count = 0;
            window.onLanguageChange(position);
            // The short wait lets posted LanguageChange events arrive before the count is read.
            QTest::qWait(20);
            events << counter.count;
        }
        // The counts for "pl" and "xx" must match. After "xx" the title is English again, so the
        // German translation was removed even though nothing new loaded.
        QCOMPARE(events.at(1), events.at(3));
        QCOMPARE(window.fileMenu->title(), QStringLiteral("&File"));
    }

    void cancellingLeavesAnUnsavedLogUnsaved()
    {
        QStringList journal;
        ScriptedMainDialog window;
        runOnce(window, journal);
        ModalAnswerer answerer;
        window.onSave();
        // No file was chosen, so the one dialog that was opened ends without a path.
        QCOMPARE(answerer.proposedFiles.size(), 1);
        QVERIFY(!window.isSaved());
        // A cancelled save stores no folder.
        QVERIFY(ProgramSettings().value(ProgramSettings::savePath).isNull());
    }

    void anExistingFileIsReplacedOnlyOnYes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("No") << "No";
        QTest::newRow("Yes") << "Yes";
    }

    void anExistingFileIsReplacedOnlyOnYes()
    {
        QFETCH(QString, answer);
        QStringList journal;
        ScriptedMainDialog window;
        runOnce(window, journal);
        const QString path = folder.filePath(QStringLiteral("existing.log"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        ModalAnswerer answerer;
        answerer.chooseFile(path);
        // This answers the replace question that the existing file raises.
        answerer.clickButton(answer);
        window.onSave();
        // Each message box is recorded as "title | text | buttons".
        QCOMPARE(answerer.boxes,
                 QStringList{QStringLiteral(
                     "Filename already in use | Do you want to replace the existing file? | Yes, No")});
        QCOMPARE(window.isSaved(), answer == QStringLiteral("Yes"));
        // No keeps the old contents; Yes replaces them with the log.
        QCOMPARE(fileBytes(path) == "old", answer == QStringLiteral("No"));
    }

    void aFailedWriteKeepsTheLogUnsavedAndTheOldFile()
    {
        QStringList journal;
        ScriptedMainDialog window;
        runOnce(window, journal);
        const QString path = folder.filePath(QStringLiteral("full.log"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        ModalAnswerer answerer;
        answerer.chooseFile(path);
        answerer.clickButton(QStringLiteral("Yes"));
        answerer.clickButton(QStringLiteral("OK"));

        // The disk takes no more than 8 bytes of any file.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit tiny = previous;
        tiny.rlim_cur = 8;
        // The 8-byte limit is far below the log's size, so the save fails. The old 3-byte contents
        // must still be there afterwards.
        setrlimit(RLIMIT_FSIZE, &tiny);
        window.onSave();
        // The limit is restored at once, so later writes, including the test's own output, are not
        // cut short.
        setrlimit(RLIMIT_FSIZE, &previous);

        QVERIFY(!window.isSaved());
        // There are two boxes: the replace question, then the error that the answerer closes with
        // OK.
        QCOMPARE(answerer.boxes.size(), 2);
        QVERIFY(answerer.boxes.at(1).startsWith(
            QStringLiteral("Log not saved | The log could not be written to")));
        QCOMPARE(fileBytes(path), QByteArray("old"));
    }

    void closingAsksForAnUnsavedLog_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Escape, No") << true << QStringList{"No"} << true;
        QTest::newRow("Escape, Yes, cancelled") << true << QStringList{"Yes"} << false;
        QTest::newRow("Exit, No") << false << QStringList{"No"} << true;
        QTest::newRow("Exit, Yes, cancelled") << false << QStringList{"Yes"} << false;
    }

    void closingAsksForAnUnsavedLog()
    {
        QFETCH(bool, byEscape);
        QFETCH(QStringList, answers);
        QFETCH(bool, closes);
        QStringList journal;
        ScriptedMainDialog window;
        window.show();
        runOnce(window, journal);
        ModalAnswerer answerer;
        for (const QString& answer : answers)
            answerer.clickButton(answer);
        // Escape and onExit must reach the same question about the unsaved log.
        if (byEscape)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            window.onExit();
        QCOMPARE(answerer.boxes.value(0),
                 QStringLiteral("Testreport not saved | Do you want to save the result of "
                                "the testreport before exiting? | Yes, No"));
        // Yes leads to a save dialog that ends without a file, so the window stays open. No closes
        // it without saving.
        QCOMPARE(window.isVisible(), !closes);
    }

    void aSavedLogClosesWithoutAsking()
    {
        // No run has produced a log, so there is nothing to save and closing asks nothing.
        k7Aid_MainDialog window;
        window.show();
        ModalAnswerer answerer;
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        QVERIFY(answerer.boxes.isEmpty());
    }

    void onlyCtrlAndARightClickOnTheTitleRevealsTheHiddenItem_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("onTitle");
        QTest::addColumn<bool>("revealed");
        // Only exactly Ctrl with the right button on the title label reveals the item. Extra
        // modifiers, the left button, no modifier, or a click elsewhere must not.
        QTest::newRow("Ctrl, right, title")
            << Qt::RightButton << Qt::KeyboardModifiers(Qt::ControlModifier) << true << true;
        QTest::newRow("Ctrl+Shift, right")
            << Qt::RightButton << (Qt::ControlModifier | Qt::ShiftModifier) << true << false;
        QTest::newRow("Ctrl+Alt, right")
            << Qt::RightButton << (Qt::ControlModifier | Qt::AltModifier) << true << false;
        QTest::newRow("Ctrl, left") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier) << true
                                    << false;
        QTest::newRow("right alone") << Qt::RightButton << Qt::KeyboardModifiers() << true << false;
        QTest::newRow("Ctrl, right, elsewhere")
            << Qt::RightButton << Qt::KeyboardModifiers(Qt::ControlModifier) << false << false;
    }

    void onlyCtrlAndARightClickOnTheTitleRevealsTheHiddenItem()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, onTitle);
        QFETCH(bool, revealed);
        k7Aid_MainDialog window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.traxWhiteTransferAction->isVisible());
        if (onTitle)
            QTest::mouseClick(window.textLabelTitle, button, modifiers, QPoint(20, 8));
        else
            QTest::mouseClick(&window, button, modifiers, QPoint(20, 300));
        QCOMPARE(window.traxWhiteTransferAction->isVisible(), revealed);
        // A hidden item cannot be triggered either.
        QCOMPARE(window.traxWhiteTransferAction->isEnabled(), revealed);
    }

    void theHiddenItemRunsTheWhiteBaseWizardModally()
    {
        k7Aid_MainDialog window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.textLabelTitle, Qt::RightButton, Qt::ControlModifier, QPoint(20, 8));
        QVERIFY(window.traxWhiteTransferAction->isVisible());

        QPointer<k7Aid_TraxWhitebaseDialog> seen;
        bool opened = false;
        bool modal = false;
        QString firstText;
        QSize shownSize;
        bool buttonOnPicture = false;
        QTimer finder;
        // The timer runs inside the wizard's modal loop. opened makes the handling happen only
        // once, and the values are copied before Cancel closes the wizard.
        connect(&finder, &QTimer::timeout, &window,
                [&]
                {
                    auto* wizard =
                        qobject_cast<k7Aid_TraxWhitebaseDialog*>(QApplication::activeModalWidget());
                    if (wizard == nullptr || opened)
                        return;
                    opened = true;
                    seen = wizard;
                    modal = wizard->isModal();
                    firstText = wizard->textLabelMsg->text();
                    shownSize = wizard->size();
                    // A texture on the Cancel button's window brush means a picture is drawn
                    // behind the button.
                    buttonOnPicture =
                        !wizard->buttonCancel->palette().brush(QPalette::Window).texture().isNull();
                    QTest::mouseClick(wizard->buttonCancel, Qt::LeftButton);
                });
        finder.start(5);
        // trigger returns only after the modal wizard has closed, so the checks below see what the
        // timer recorded.
        window.traxWhiteTransferAction->trigger();
        QVERIFY(opened);
        QVERIFY(modal);
        // Its picture fixes its size and shows behind its button.
        QCOMPARE(shownSize, QSize(736, 408));
        QVERIFY(buttonOnPicture);
        // The wizard lived on the stack of the item's slot: closed, it is gone.
        QVERIFY(seen.isNull());
        // Either message is accepted as the wizard's first text.
        QVERIFY(QStringList({"Checking devices...",
                             "Connect the Vistra Pro directly to the computer or USB hub.\n"
                             "Don't connect the Vistra Pro to the Trax."})
                    .contains(firstText));
    }

    void onlyPlainPageNamesOfTheProgramFolderOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("page") << "update.html" << true;
        QTest::newRow("missing") << "nothere.html" << false;
        // Only the plain name of an existing file in the program folder opens. Parent references,
        // absolute paths, drive prefixes, backslashes, folders and empty names are all refused.
        QTest::newRow("relative folder") << "../update.html" << false;
        QTest::newRow("absolute") << "/bin/sh" << false;
        QTest::newRow("drive") << "C:update.html" << false;
        QTest::newRow("backslash") << "..\\update.html" << false;
        QTest::newRow("folder") << "Languages" << false;
        QTest::newRow("empty") << "" << false;
    }

    void onlyPlainPageNamesOfTheProgramFolderOpen()
    {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        folder.addPage(QStringLiteral("update.html"));
        QCOMPARE(openProgramPage(name), opens);
        // A refused name never reaches the URL handler.
        QCOMPARE(pages.opened.size(), opens ? 1 : 0);
    }

    void helpOpensTheLanguagesPageOrTheEnglishOne()
    {
        folder.addPage(QStringLiteral("Help_en.html"));
        folder.addPage(QStringLiteral("Help_de.html"));
        folder.addPage(QStringLiteral("logo.html"));
        k7Aid_MainDialog window;
        // The first call opens the English help page and the one after switching to German opens
        // the German page.
        window.onHelp();
        window.onLanguageChange(2);
        window.onHelp();
        // Index 3 is Fr, which has no help page of its own, so the English page opens. The logo
        // page follows.
        window.onLanguageChange(3);
        window.onHelp();
        window.onLogo();
        QCOMPARE(pages.opened, (QStringList{folder.filePath("Help_en.html"), folder.filePath("Help_de.html"),
                                            folder.filePath("Help_en.html"), folder.filePath("logo.html")}));
    }
};

QTEST_MAIN(MainDialogServicesTest)
#include "MainDialogServicesTest.moc"
