// The run controller: logs, verdicts, repeats and aborts, driven through scripted suites.

#include "ModalAnswerer.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "ScriptedSuite.h"
#include "XBitmapButton.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

// Each slot builds a ScriptedMainDialog whose makeSuite returns a ScriptedSuite of ScriptedTests
// that record their steps in a shared journal. A ModalAnswerer answers the message boxes in the
// order it was given, and lists each box in boxes. The slots then compare the logs, the journal,
// the boxes, the widgets and the result picture.
class MainDialogRunTest : public QObject
{
    Q_OBJECT

private:
    // Counts the lines that begin with "*** ". A finished log such as "...\n\n*** PASS ***\n"
    // gives 1, and any count above 1 shows that an abort or a late step wrote a second verdict.
    static int verdictLines(const QString& log)
    {
        int count = 0;
        for (const QString& line : log.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("*** ")))
                ++count;
        return count;
    }
    // qWaitFor processes events while it polls isRunInProgress, so queued steps go on running. It
    // returns false after 5000 ms, so a run that never ends fails the QVERIFY instead of hanging
    // the test.
    static bool finished(const ScriptedMainDialog& window)
    {
        return QTest::qWaitFor([&] { return !window.isRunInProgress(); }, 5000);
    }

    // A suite of a one-step intro and an emission test of the given steps.
    static std::function<k7TestSuite*()> introAndEmission(QStringList& journal, unsigned short emissionSteps)
    {
        // The journal is captured by reference, so it must outlive every call of the returned
        // factory; emissionSteps is copied. Each call builds a new suite, and every slot that uses
        // it then waits for the colour-patch window that its emission test brings up.
        return [&journal, emissionSteps]
        {
            auto* suite = new ScriptedSuite;
            suite->addTest(new ScriptedTest("Intro", 1, journal));
            auto* emission = new ScriptedTest("Emission Test", emissionSteps, journal);
            emission->emission = true;
            suite->addTest(emission);
            return suite;
        };
    }

    // Supplies the paths that the save tests write to (closing.log and during.log).
    ProgramFolder folder;

private slots:
    // Runs before every test function, so a setting changed by one slot cannot change how the next
    // one runs.
    void init() { ProgramSettings().clear(); }

    void aPassingRunLogsEachTestAndPass()
    {
        QStringList journal;
        ScriptedMainDialog window;
        window.makeSuite = [&]
        {
            auto* suite = new ScriptedSuite;
            suite->addTest(new ScriptedTest("First Test", 2, journal));
            auto* silent = new ScriptedTest("Preparation", 1, journal);
            silent->omitted = true;
            silent->instructs = true;
            suite->addTest(silent);
            auto* last = new ScriptedTest("Last Test", 1, journal);
            last->silentInDisplay = true;
            suite->addTest(last);
            return suite;
        };
        ModalAnswerer answerer;
        // The single box expected here is Preparation's instruction, because that test instructs
        // even though it is left out of the log.
        answerer.clickButton(QStringLiteral("OK"));
        window.show();
        window.onStart();
        // Checked right after onStart and before finished() processes events: the run counts as in
        // progress and Start is disabled at once.
        QVERIFY(window.isRunInProgress());
        QVERIFY(!window.buttonStart->isEnabled());
        QVERIFY(finished(window));

        // Each logged test writes its title, its step lines indented by two spaces and a blank
        // line; the verdict follows one more blank line. Preparation (omitted) writes nothing, and
        // Last Test (silent in the display) writes only its title. The English log, the display
        // log and the view hold the same text here.
        const QString expected = QStringLiteral("First Test\n  Step one 0\n  Step one 1\n\n"
                                                "Last Test\n\n\n*** PASS ***\n");
        QCOMPARE(window.englishLog(), expected);
        QCOMPARE(window.displayLog(), expected);
        QCOMPARE(window.testText->toPlainText(), expected);
        QCOMPARE(answerer.boxes, QStringList{QStringLiteral("Preparation | Do this | OK")});
        QCOMPARE(window.progressBarOverall->value(), 3);
        QVERIFY(window.buttonStart->isEnabled());
        QCOMPARE(window.pixmapLabelResult->pixmap().toImage().pixelColor(1, 1),
                 ProgramFolder::pictureColor(QStringLiteral("TestPass.png")));
        // A run that finishes is not saved by itself.
        QVERIFY(!window.isSaved());
    }

    void aFailedTestIsRepeatedFromItsFirstStep()
    {
        QStringList journal;
        ScriptedMainDialog window;
        window.makeSuite = [&]
        {
            auto* suite = new ScriptedSuite;
            auto* flaky = new ScriptedTest("Flaky Test", 2, journal);
            flaky->asks = true;
            flaky->instructs = true;
            // With two steps and a repeat, the journal below shows both steps running in each
            // attempt.
            flaky->verdicts = {true, false};
            suite->addTest(flaky);
            return suite;
        };
        ModalAnswerer answerer;
        // Answers are used in the order the boxes come: LCD and OK for the first attempt, Yes to
        // the repeat question, then CRT and OK for the second attempt.
        for (const char* answer : {"LCD", "OK", "Yes", "CRT", "OK"})
            answerer.clickButton(QString::fromLatin1(answer));
        window.onStart();
        QVERIFY(finished(window));

        QCOMPARE(journal, (QStringList{"Flaky Test answer LCD", "Flaky Test step 0", "Flaky Test step 1",
                                       "Flaky Test answer CRT", "Flaky Test step 0", "Flaky Test step 1"}));
        QCOMPARE(answerer.boxes,
                 (QStringList{"Flaky Test | Which screen? | LCD, CRT", "Flaky Test | Do this | OK",
                              "Test failed | Do you want to repeat this test? | Yes, No",
                              "Flaky Test | Which screen? | LCD, CRT", "Flaky Test | Do this | OK"}));
        // The repeat adds its step lines under the same title, with no second title and no line
        // for the failed attempt.
        QCOMPARE(window.englishLog(), QStringLiteral("Flaky Test\n  Step one 0\n  Step one 1\n"
                                                     "  Step one 0\n  Step one 1\n\n\n*** PASS ***\n"));
    }

    void aFailureEndsTheRun_data()
    {
        QTest::addColumn<bool>("repeatable");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QStringList>("expectedBoxes");
        QTest::addColumn<QString>("expectedLog");
        const QStringList repeatQuestion{
            QStringLiteral("Test failed | Do you want to repeat this test? | Yes, No")};
        // Without a repeat offer no box appears, and the failed step's line stays in the log.
        QTest::newRow("no repeat offered")
            << false << false << QStringList{} << "Broken Test\n  Step one 0\n\n*** FAIL ***\n";
        // The queued No declines the repeat question.
        QTest::newRow("repeat declined")
            << true << false << repeatQuestion << "Broken Test\n  Step one 0\n\n*** FAIL ***\n";
        // A step that throws on its first call writes no step line, and no repeat is offered even
        // though the test is repeatable.
        QTest::newRow("step throws") << true << true << QStringList{} << "Broken Test\n\n*** FAIL ***\n";
    }

    void aFailureEndsTheRun()
    {
        QFETCH(bool, repeatable);
        QFETCH(bool, throws);
        QFETCH(QStringList, expectedBoxes);
        QFETCH(QString, expectedLog);
        QStringList journal;
        ScriptedMainDialog window;
        window.makeSuite = [&]
        {
            auto* suite = new ScriptedSuite;
            auto* broken = new ScriptedTest("Broken Test", 2, journal);
            broken->repeatable = repeatable;
            broken->verdicts = {false};
            broken->throwingCall = throws ? 0 : -1;
            suite->addTest(broken);
            suite->addTest(new ScriptedTest("Never Run", 1, journal));
            return suite;
        };
        ModalAnswerer answerer;
        // In the rows that show no box, this answer stays unused.
        answerer.clickButton(QStringLiteral("No"));
        window.onStart();
        QVERIFY(finished(window));
        QCOMPARE(answerer.boxes, expectedBoxes);
        QCOMPARE(window.englishLog(), expectedLog);
        // Only the first step ran: the failure ends the whole run, so neither step 1 nor Never Run
        // is reached.
        QCOMPARE(journal, QStringList{QStringLiteral("Broken Test step 0")});
        QCOMPARE(window.pixmapLabelResult->pixmap().toImage().pixelColor(1, 1),
                 ProgramFolder::pictureColor(QStringLiteral("TestFail.png")));
    }

    void closingTheColourPatchWindowAborts_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<bool>("betweenSteps");
        QTest::newRow("close button, waiting for Continue") << false << false;
        QTest::newRow("Escape, waiting for Continue") << true << false;
        QTest::newRow("close button, between steps") << false << true;
        QTest::newRow("Escape, between steps") << true << true;
    }

    void closingTheColourPatchWindowAborts()
    {
        QFETCH(bool, byEscape);
        QFETCH(bool, betweenSteps);
        QStringList journal;
        ScriptedMainDialog window;
        window.makeSuite = introAndEmission(journal, 3);
        window.onStart();
        // The window appears only once the intro step has run through the event loop, so it has to
        // be waited for.
        QTRY_VERIFY(visibleEmissionDialog() != nullptr);
        // The QPointer turns null once the dialog is deleted, which is checked further down.
        QPointer<k7Aid_EmissionDialog> dialog = visibleEmissionDialog();
        QCOMPARE(dialog->textLabelColor->pixmap().toImage().pixelColor(1, 1),
                 ProgramFolder::pictureColor(QStringLiteral("EmissionMeasureDevice.png")));
        // The run waits for Continue.
        QTest::qWait(50);
        // After 50 ms only the intro step has run, because the emission test does not go on until
        // Continue is pressed.
        QCOMPARE(journal, QStringList{QStringLiteral("Intro step 0")});

        // The emission test's title is written when the test starts; Continue adds its first step
        // line.
        QString logBeforeClose = QStringLiteral("Intro\n  Step one 0\n\nEmission Test\n");
        if (betweenSteps)
        {
            QTest::mouseClick(dialog->buttonContinue, Qt::LeftButton);
            logBeforeClose += QStringLiteral("  Step one 0\n");
        }
        if (byEscape)
            QTest::keyClick(dialog.data(), Qt::Key_Escape);
        else
            dialog->close();

        // The abort takes effect within the close itself, without any further event processing.
        QVERIFY(!window.isRunInProgress());
        QCOMPARE(window.englishLog(), logBeforeClose + QStringLiteral("\n*** ABORT ***\n"));
        // Waiting lets any queued step run; the verdict count must still be 1.
        QTest::qWait(50);
        QCOMPARE(verdictLines(window.englishLog()), 1);
        QCOMPARE(journal.size(), betweenSteps ? 2 : 1);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(window.buttonStart->isEnabled());
        QCOMPARE(window.pixmapLabelResult->pixmap().toImage().pixelColor(1, 1),
                 ProgramFolder::pictureColor(QStringLiteral("TestFail.png")));

        // A later step of the old run does nothing.
        window.onExecuteTest();
        QCOMPARE(journal.size(), betweenSteps ? 2 : 1);
        QCOMPARE(verdictLines(window.englishLog()), 1);
    }

    void aRunCannotBeStartedOrChangedWhileItGoesOn()
    {
        QStringList journal;
        ScriptedMainDialog window;
        int suitesMade = 0;
        // The init-capture copies the factory into the lambda, so suitesMade counts every suite
        // that is asked for.
        window.makeSuite = [&suitesMade, make = introAndEmission(journal, 1)]
        {
            ++suitesMade;
            return make();
        };
        QAction* startItem = window.fileMenu->actions().at(0);
        window.onStart();
        QTRY_VERIFY(visibleEmissionDialog() != nullptr);
        QVERIFY(!startItem->isEnabled());
        QVERIFY(!window.languageMenu->menuAction()->isEnabled());
        QVERIFY(!window.traxWhiteTransferAction->isEnabled());
        const QString log = window.englishLog();
        // Both ways of starting are tried during the run; neither builds a second suite or changes
        // the log.
        window.startTest();
        window.onStart();
        QCOMPARE(suitesMade, 1);
        QCOMPARE(window.englishLog(), log);

        QTest::mouseClick(visibleEmissionDialog()->buttonContinue, Qt::LeftButton);
        QVERIFY(finished(window));
        QVERIFY(startItem->isEnabled());
        QVERIFY(window.languageMenu->menuAction()->isEnabled());
        QCOMPARE(verdictLines(window.englishLog()), 1);
    }

    void closingTheWindowDuringARunAbortsIt()
    {
        QStringList journal;
        ScriptedMainDialog window;
        window.makeSuite = introAndEmission(journal, 2);
        window.show();
        window.onStart();
        QTRY_VERIFY(visibleEmissionDialog() != nullptr);
        QPointer<k7Aid_EmissionDialog> dialog = visibleEmissionDialog();
        ModalAnswerer answerer;
        answerer.clickButton(QStringLiteral("No"));
        // Escape closes the main window, and the queued No declines the box that closing asks; in
        // closingWithYesDuringARun a Yes leads to a file dialog instead.
        QTest::keyClick(&window, Qt::Key_Escape);

        QVERIFY(!window.isVisible());
        QVERIFY(!window.isRunInProgress());
        QVERIFY(window.englishLog().endsWith(QStringLiteral("Emission Test\n\n*** ABORT ***\n")));
        // No window is left, so the program ends.
        QVERIFY(visibleEmissionDialog() == nullptr);
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(journal, QStringList{QStringLiteral("Intro step 0")});
    }

    // The view gets the log's lines as they come; it ends up as the whole log set at once would be,
    // scrolled to its end, also when it held the log of a run before.
    void theLogViewHoldsTheWholeLogScrolledToItsEnd()
    {
        QStringList journal;
        ScriptedMainDialog window;
        QString firstTitle = QStringLiteral("First Test");
        // firstTitle is read by reference when the suite is built, so the second run starts with a
        // different title. That shows the view is replaced by the new log, not added to.
        window.makeSuite = [&]
        {
            auto* suite = new ScriptedSuite;
            suite->addTest(new ScriptedTest(qPrintable(firstTitle), 12, journal));
            auto* failing = new ScriptedTest("Last Test", 12, journal);
            failing->verdicts = {true, true, false};
            failing->repeatable = false;
            suite->addTest(failing);
            return suite;
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QString& title : {QStringLiteral("First Test"), QStringLiteral("Second Run")})
        {
            firstTitle = title;
            window.onStart();
            // Stops in the middle of the run, once more than three steps have been recorded.
            QTRY_VERIFY(journal.size() > 3);
            // Between two tests the next test's title waits for its first step.
            QVERIFY(window.displayLog().startsWith(window.testText->toPlainText()));
            QVERIFY(finished(window));

            QVERIFY(window.displayLog().startsWith(title + QStringLiteral("\n")));
            QCOMPARE(window.testText->toPlainText(), window.displayLog());
            // A QTextEdit filled with the whole log at once, in the same font, gives the HTML that
            // the line-by-line view must match.
            QTextEdit wholeLog;
            wholeLog.setFont(window.testText->font());
            wholeLog.setPlainText(window.displayLog());
            QCOMPARE(window.testText->toHtml(), wholeLog.toHtml());
            const QScrollBar* scrollBar = window.testText->verticalScrollBar();
            // The log of 24 steps is long enough to scroll, so value equal to maximum really means
            // the view is scrolled to its end.
            QVERIFY(scrollBar->maximum() > 0);
            QCOMPARE(scrollBar->value(), scrollBar->maximum());
            // Cleared so that the next pass waits for steps of its own run.
            journal.clear();
        }
    }

    void closingWithYesDuringARun_data()
    {
        QTest::addColumn<bool>("fileChosen");
        QTest::newRow("a file chosen") << true;
        QTest::newRow("the file dialog cancelled") << false;
    }

    // Yes and a file: the run ends first, so the file holds the whole log with its verdict. A
    // cancelled file dialog changes nothing and the run goes on.
    void closingWithYesDuringARun()
    {
        QFETCH(bool, fileChosen);
        QStringList journal;
        ScriptedMainDialog window;
        window.makeSuite = introAndEmission(journal, 2);
        window.show();
        window.onStart();
        QTRY_VERIFY(visibleEmissionDialog() != nullptr);
        const QString path = folder.filePath(QStringLiteral("closing.log"));
        QFile::remove(path);
        ModalAnswerer answerer;
        answerer.clickButton(QStringLiteral("Yes"));
        // An empty path answers the file dialog as if it were cancelled.
        answerer.chooseFile(fileChosen ? path : QString());
        QTest::keyClick(&window, Qt::Key_Escape);
        // Both queued answers must have been used by the close.
        QCOMPARE(answerer.pendingAnswers(), 0);

        if (fileChosen)
        {
            const QString log = QStringLiteral("Intro\n  Step one 0\n\nEmission Test\n\n*** ABORT ***\n");
            QVERIFY(!window.isVisible());
            QVERIFY(!window.isRunInProgress());
            QVERIFY(window.isSaved());
            QCOMPARE(window.englishLog(), log);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // The file begins with the UTF-16 little-endian byte order mark, and its size halved
            // gives the count of UTF-16 code units that is read next.
            QCOMPARE(bytes.left(2), QByteArray("\xFF\xFE"));
            // Without translation files the English log follows the displayed one.
            const QString saved =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
            // The file holds the displayed log, two line breaks, 26 asterisks, two line breaks and
            // then the English log; the two logs are equal here.
            QCOMPARE(saved, log + QStringLiteral("\n\n") + QString(26, u'*') + QStringLiteral("\n\n") + log);
            // The only box is the close question; the file dialog is answered through chooseFile
            // and does not count as a box.
            QCOMPARE(answerer.boxes.size(), 1);
        }
        else
        {
            QVERIFY(window.isVisible());
            QVERIFY(window.isRunInProgress());
            QVERIFY(!QFile::exists(path));
            QVERIFY(visibleEmissionDialog() != nullptr);
            QTest::mouseClick(visibleEmissionDialog()->buttonContinue, Qt::LeftButton);
            QVERIFY(finished(window));
            QVERIFY(window.englishLog().endsWith(QStringLiteral("\n*** PASS ***\n")));
            QCOMPARE(verdictLines(window.englishLog()), 1);
        }
    }

    void linesAddedAfterASaveMarkTheLogUnsaved()
    {
        QStringList journal;
        ScriptedMainDialog window;
        window.makeSuite = introAndEmission(journal, 2);
        window.onStart();
        QTRY_VERIFY(visibleEmissionDialog() != nullptr);
        ModalAnswerer answerer;
        answerer.chooseFile(folder.filePath(QStringLiteral("during.log")));
        // Saving during a run marks the log saved, and the lines the run writes afterwards clear
        // that mark.
        window.onSave();
        QVERIFY(window.isSaved());
        QTest::mouseClick(visibleEmissionDialog()->buttonContinue, Qt::LeftButton);
        QVERIFY(finished(window));
        QVERIFY(!window.isSaved());
    }

    void closingTheWindowEndsTheProgram_data()
    {
        QTest::addColumn<bool>("duringARun");
        QTest::newRow("About window open") << false;
        QTest::newRow("colour-patch window open") << true;
    }

    // The event loop ends when the window closes, whatever other window is open. Last of all: once the
    // application's event loop has ended, Qt runs no further modal dialogs.
    void closingTheWindowEndsTheProgram()
    {
        QFETCH(bool, duringARun);
        QStringList journal;
        ScriptedMainDialog window;
        window.makeSuite = introAndEmission(journal, 2);
        window.show();
        window.about();
        if (duringARun)
        {
            window.onStart();
            QTRY_VERIFY(visibleEmissionDialog() != nullptr);
        }
        ModalAnswerer answerer;
        answerer.clickButton(QStringLiteral("No"));
        // Set by the lambda when the last window closes; it tells whether exec ended for that
        // reason or because giveUp fired after 5 s.
        bool lastWindowClosed = false;
        const auto connection = connect(qApp, &QGuiApplication::lastWindowClosed, this,
                                        [&]
                                        {
                                            lastWindowClosed = true;
                                            QCoreApplication::quit();
                                        });
        // Posted with a zero delay so that onExit runs inside the event loop started below.
        QTimer::singleShot(0, &window, &k7Aid_MainDialog::onExit);
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, qApp, &QCoreApplication::quit);
        giveUp.start(5000);
        QApplication::exec();
        // Disconnected because the lambda captures a local by reference, and the application
        // outlives this slot.
        disconnect(connection);
        QVERIFY(!window.isVisible());
        QVERIFY(lastWindowClosed);
    }
};

// Creates the application and runs every private slot in turn, each data-driven one once per row.
QTEST_MAIN(MainDialogRunTest)
#include "MainDialogRunTest.moc"
