/*
 * Runs a test suite of the connected instrument one step per timer shot. It keeps a translated log
 * for the screen and an English one beside it, and sets a verdict picture at the end. onStart
 * builds the suite and the two step windows. onExecuteTest runs one step and schedules the next
 * unless the emission window waits for Continue. finishRun gives the single verdict and releases
 * the step windows. runInProgress guards each entry, because questions and closing run nested
 * event loops.
 */
#include "k7Aid_MainDialog.h"

#include "DiagnosticsException.h"
#include "LogFile.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "ProgramPages.h"
#include "ProgramSettings.h"
#include "ProgramTranslator.h"
#include "TestSuites.h"
#include "XBitmapButton.h"
#include "k7Aid_AboutScreen.h"
#include "k7Aid_ButtonDialog.h"
#include "k7Aid_EmissionDialog.h"
#include "k7Aid_RestoreDialog.h"
#include "k7Aid_TraxWhitebaseDialog.h"
#include "k7Test.h"
#include "k7TestSuite.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTranslator>

namespace
{
// Relative to the current directory, which is the program's folder.
const QString languageFolder = QStringLiteral("./Languages");
const QString englishLanguageFile = QStringLiteral("Strings_en.qm");
// Each translation file names its language under this key; marked apart so lupdate keeps it.
const char* const languageNameKey = QT_TRANSLATE_NOOP("k7Aid_MainDialog", "My language");
const QString passPicture = QStringLiteral("TestPass.png");
const QString failPicture = QStringLiteral("TestFail.png");

// The pictures the run of a suite shows beyond the main window's: the verdict's and those of the step
// windows its tests use.
QStringList runPictures(k7TestSuite& suite)
{
    // A suite with several emission tests lists the same files again; preparePictures skips those
    // already decoded or being decoded.
    QStringList pictures{passPicture, failPicture};
    for (unsigned short index = 0; index < suite.testCount(); ++index)
    {
        k7Test* test = suite.test(index);
        if (test->usesEmissionDialog())
            pictures += k7Aid_EmissionDialog::pictureFiles();
        if (test->usesButtonDialog())
            pictures += k7Aid_ButtonDialog::pictureFiles();
    }
    return pictures;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// The language's name in its own words, or the language id of the file name.
QString languageEntryText(const QString& fileName)
{
    QTranslator translator;
    // "Strings_fr.qm" without a name under the key gives "fr"; a file that cannot be loaded gives
    // the same.
    if (translator.load(fileName, languageFolder))
    {
        const QString name = translator.translate("k7Aid_MainDialog", languageNameKey);
        if (!name.isEmpty())
            return name;
    }
    QString id = fileName;
    return id.remove(QStringLiteral("Strings_")).remove(QStringLiteral(".qm"));
}

// A progress bar repaints itself at once on every change, painting the window's picture beneath it
// again; its changes are painted with the window's next paint instead.
void setProgress(QProgressBar* bar, int value)
{
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

void setProgressTotal(QProgressBar* bar, int total)
{
    bar->setUpdatesEnabled(false);
    bar->setRange(0, total);
    bar->setUpdatesEnabled(true);
}
} // namespace

k7Aid_MainDialog::k7Aid_MainDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name != nullptr ? QString::fromLatin1(name) : QStringLiteral("k7Aid_MainDialog"));
    setModal(modal);
    // Equal bounds fix the window at 736 by 482; with no layout, every child is placed by hand on
    // the picture.
    setMinimumSize(736, 482);
    setMaximumSize(736, 482);

    pixmapLabelResult = new QLabel(this);
    pixmapLabelResult->setObjectName(QStringLiteral("pixmapLabelResult"));
    pixmapLabelResult->setGeometry(18, 98, 53, 55);
    pixmapLabelResult->setScaledContents(true);

    testText = new QTextEdit(this);
    testText->setObjectName(QStringLiteral("testText"));
    testText->setGeometry(72, 142, 586, 256);
    testText->setReadOnly(true);
    QPalette textPalette = testText->palette();
    textPalette.setColor(QPalette::Text, QColor(0, 54, 136));
    textPalette.setColor(QPalette::Base, QColor(229, 229, 227));
    testText->setPalette(textPalette);
    // Whatever else the view is given replaces the display log it showed.
    connect(testText->document(), &QTextDocument::contentsChanged, this,
            [this]
            {
                // Changes made outside showDisplayLog, such as the intro text that polish writes,
                // drop the record, so the next showDisplayLog writes the whole log.
                if (!writingDisplayLog)
                    shownDisplayLog.reset();
            });

    buttonSupport = new XBitmapButton(this, "buttonSupport");
    buttonSupport->setGeometry(661, 420, 73, 67);
    buttonHelp = new XBitmapButton(this, "buttonHelp");
    buttonHelp->setGeometry(124, 22, 46, 60);
    buttonStart = new XBitmapButton(this, "buttonStart");
    buttonStart->setGeometry(71, 22, 46, 60);

    // The labels and bars have no background of their own: the window's picture shows through them.
    textLabelSingle = new QLabel(this);
    textLabelSingle->setObjectName(QStringLiteral("textLabelSingle"));
    textLabelSingle->setGeometry(71, 431, 160, 17);
    textLabelOverall = new QLabel(this);
    textLabelOverall->setObjectName(QStringLiteral("textLabelOverall"));
    textLabelOverall->setGeometry(71, 460, 160, 17);

    progressBarSingle = new QProgressBar(this);
    progressBarSingle->setObjectName(QStringLiteral("progressBarSingle"));
    progressBarSingle->setGeometry(239, 430, 420, 16);
    setTextColor(progressBarSingle, Qt::black);
    progressBarOverall = new QProgressBar(this);
    progressBarOverall->setObjectName(QStringLiteral("progressBarOverall"));
    progressBarOverall->setGeometry(239, 459, 420, 16);
    setTextColor(progressBarOverall, Qt::black);

    textLabelTitle = new QLabel(this);
    textLabelTitle->setObjectName(QStringLiteral("textLabelTitle"));
    textLabelTitle->setGeometry(84, 114, 330, 17);
    setTextColor(textLabelTitle, QColor(229, 229, 229));

    languageChange();
    resize(QSize(736, 482).expandedTo(minimumSizeHint()));

    connect(buttonStart, &XBitmapButton::clicked, this, &k7Aid_MainDialog::onStart);
    connect(buttonSupport, &XBitmapButton::clicked, this, &k7Aid_MainDialog::onLogo);
    connect(buttonHelp, &XBitmapButton::clicked, this, &k7Aid_MainDialog::onHelp);

    // Each step starts from the event loop 10 ms after the last, so the windows repaint and take
    // input between steps; it is single shot, so only onExecuteTest decides whether another step
    // follows.
    stepTimer.setSingleShot(true);
    stepTimer.setInterval(10);
    connect(&stepTimer, &QTimer::timeout, this, &k7Aid_MainDialog::onExecuteTest);

    // After resize, so the menu bar built in init spans the final width.
    init();
}

k7Aid_MainDialog::~k7Aid_MainDialog()
{
    // The event loop may be gone already: the step dialogs go at once.
    delete buttonDialog;
    delete emissionDialog;
}

void k7Aid_MainDialog::init()
{
    // applyStoredLanguage needs the language actions that buildMenus makes; through
    // onLanguageChange it also polishes the window.
    buildMenus();
    applyStoredLanguage();
    // No run yet, so closing asks nothing.
    saved = true;
}

// ---------------------------------------------------------------------------------------------------
// The run controller

k7TestSuite* k7Aid_MainDialog::createSuite()
{
    k7TestSuite* connectedSuite = nullptr;
    // The suite comes back through the out-parameter; the pointer stays null if the call leaves it
    // unset.
    createSuiteForConnectedDevice(connectedSuite);
    return connectedSuite;
}

void k7Aid_MainDialog::startTest()
{
    // The menu entry's way in; the Start button reaches onStart directly.
    if (!runInProgress)
        onStart();
}

void k7Aid_MainDialog::onStart()
{
    if (runInProgress)
        return;
    buttonStart->setEnabled(false);
    pixmapLabelResult->setPixmap(loadPicture(QStringLiteral("TestInProgress.png")));
    saved = false;

    // The previous suite, which is kept after an abort, goes before the new one is made, so the
    // two never exist together.
    suite.reset();
    suite.reset(createSuite());
    // Decoded while the first steps run, so that no step waits for a picture.
    preparePictures(runPictures(*suite));
    testIndex = 0;
    step = 0;

    // The first test's totals; each later test sets its own when onExecuteTest reaches it.
    k7Test* first = suite->test(0);
    setProgressTotal(progressBarOverall, suite->testCount());
    setProgressTotal(progressBarSingle, first->stepCount());
    setProgress(progressBarOverall, 0);
    setProgress(progressBarSingle, 0);

    // Both logs start afresh with the first test's title, one in the display language and one in
    // English.
    displayLog_ = first->title() + QStringLiteral("\n");
    englishLog_ = first->logTitle() + QStringLiteral("\n");
    logName = logFileName(suite->logName(), QDate::currentDate());
    showDisplayLog();
    textLabelTitle->setText(suite->title());

    // New step windows for each run, without a parent; releaseStepDialogs or the destructor
    // deletes them.
    buttonDialog = new k7Aid_ButtonDialog();
    emissionDialog = new k7Aid_EmissionDialog();
    connect(this, &k7Aid_MainDialog::changeButtonScreenProgress, buttonDialog,
            &k7Aid_ButtonDialog::updateProgress);
    connect(this, &k7Aid_MainDialog::changeColor, emissionDialog, &k7Aid_EmissionDialog::changeColor);
    // Continue resumes the stepping that prepareEmissionDialog halted.
    connect(emissionDialog, &k7Aid_EmissionDialog::buttonContinuePressed, this,
            &k7Aid_MainDialog::onExecuteTest);
    connect(emissionDialog, &k7Aid_EmissionDialog::aboutToClose, this,
            &k7Aid_MainDialog::onEmissionDialogClose);

    setRunInProgress(true);
    // The first step also runs from the event loop.
    stepTimer.start();
}

void k7Aid_MainDialog::onExecuteTest()
{
    // A step still scheduled, or a Continue still arriving, after the verdict does nothing.
    if (!runInProgress)
        return;
    bool waitForUser = false;
    try
    {
        k7Test* test = suite->test(testIndex);
        textLabelSingle->setText(test->title());
        if (step == 0)
        {
            // The question and the instruction come before the first step of a test, and again
            // when a failed test is repeated from step 0.
            if (test->hasQuestion())
            {
                QString firstButton = tr("Yes");
                QString secondButton = tr("No");
                const QString text = test->question(firstButton, secondButton);
                const bool firstChosen = askQuestion(this, test->title(), text, firstButton, secondButton);
                // askQuestion waits in a nested event loop, where closing the window can already
                // give the verdict; the step then stops here.
                if (!runInProgress)
                    return;
                test->setAnswer(firstChosen);
            }
            if (test->hasInstruction())
            {
                showInformation(this, test->title(), test->instruction());
                if (!runInProgress)
                    return;
            }
        }

        test->runStep(step);
        QString text;
        QString logText;
        // text goes to the display log and logText to the English one.
        const bool passed = test->getResult(text, logText);
        if (passed)
        {
            if (!text.isEmpty())
                appendToLogs(QStringLiteral("  ") + text + QStringLiteral("\n"),
                             QStringLiteral("  ") + logText + QStringLiteral("\n"));
            showDisplayLog();
            // Shows the finished step: after step 0 of 4 the bar reads 1 of 4.
            setProgress(progressBarSingle, step + 1);
            ++step;
            // The test's last step is done: the overall bar moves on and the next test, if there
            // is one, is set up.
            if (step == test->stepCount())
            {
                setProgress(progressBarOverall, testIndex + 1);
                if (!test->omitFromLog())
                    appendToLogs(QStringLiteral("\n"), QStringLiteral("\n"));
                step = 0;
                ++testIndex;
                if (testIndex == suite->testCount())
                {
                    finishRun(PASS);
                    return;
                }
                k7Test* next = suite->test(testIndex);
                if (!next->omitFromLog())
                    appendToLogs(next->title() + QStringLiteral("\n"),
                                 next->logTitle() + QStringLiteral("\n"));
                setProgressTotal(progressBarSingle, next->stepCount());
                setProgress(progressBarSingle, 0);
                updateButtonDialog();
                // For an emission test, the Continue button and not the timer starts the next
                // step.
                prepareEmissionDialog(waitForUser);
            }
            k7Test* current = suite->test(testIndex);
            // For the step about to run, so the step windows show it before it starts.
            emit changeButtonScreenProgress(step, current->stepCount());
            emit changeColor(current->stepColor(step));
            // An emission test whose window is not on the screen ends the run: the exception is
            // caught below and gives FAIL.
            if (!(emissionDialog && emissionDialog->isVisible()) &&
                current->logTitle() == QStringLiteral("Emission Test"))
                throw DiagnosticsException(QStringLiteral("Emission test aborted"));
        }
        else
        {
            appendToLogs(QStringLiteral("  ") + text + QStringLiteral("\n"),
                         QStringLiteral("  ") + logText + QStringLiteral("\n"));
            showDisplayLog();
            // With no repeat offered, or with No chosen, the run ends with FAIL.
            if (!test->askRepeatOnFailure() ||
                !askQuestion(this, tr("Test failed"), tr("Do you want to repeat this test?"), tr("Yes"),
                             tr("No")))
            {
                finishRun(FAIL);
                return;
            }
            if (!runInProgress)
                return;
            // On a repeat the test restarts at step 0, and its question and instruction are asked
            // again.
            step = 0;
            if (emissionDialog && emissionDialog->isVisible())
            {
                emissionDialog->hide();
                emissionDialog->show();
            }
        }
    }
    catch (...)
    {
        // Any exception from a test, or the one thrown above, ends the run with FAIL.
        finishRun(FAIL);
        return;
    }
    // While the run waits for Continue, the timer stays stopped.
    if (!waitForUser)
        stepTimer.start();
}

void k7Aid_MainDialog::updateButtonDialog()
{
    if (!buttonDialog)
        return;
    // The button window shows only for a test that uses it, and is hidden between such tests.
    if (suite->test(testIndex)->usesButtonDialog())
    {
        if (!buttonDialog->isVisible())
            buttonDialog->show();
    }
    else if (buttonDialog->isVisible())
    {
        buttonDialog->hide();
    }
}

void k7Aid_MainDialog::prepareEmissionDialog(bool& waitForUser)
{
    if (!emissionDialog)
        return;
    if (suite->test(testIndex)->usesEmissionDialog())
    {
        waitForUser = true;
        if (!emissionDialog->isVisible())
            emissionDialog->show();
    }
    else if (emissionDialog->isVisible())
    {
        emissionDialog->hide();
    }
}

void k7Aid_MainDialog::onEmissionDialogClose()
{
    if (emissionDialog)
        emissionDialog->hide();
    // A closed emission window counts as an abort, so the suite is kept.
    finishRun(ABORT);
}

void k7Aid_MainDialog::finishRun(RunResult result)
{
    // Each run has exactly one verdict.
    if (!runInProgress)
        return;
    // No further scheduled step runs.
    stepTimer.stop();

    // The display log reads "*** PASS ***" with the word translated; the English log always has
    // the English word.
    appendToLogs(QStringLiteral("\n*** "), QStringLiteral("\n*** "));
    QString picture;
    switch (result)
    {
    case PASS:
        picture = passPicture;
        appendToLogs(tr("PASS"), QStringLiteral("PASS"));
        break;
    case FAIL:
        picture = failPicture;
        appendToLogs(tr("FAIL"), QStringLiteral("FAIL"));
        break;
    case ABORT:
        picture = failPicture;
        appendToLogs(tr("ABORT"), QStringLiteral("ABORT"));
        break;
    }
    // The step windows go with every verdict.
    releaseStepDialogs();
    // After an abort the suite stays until the next start.
    if (result != ABORT)
        suite.reset();

    appendToLogs(QStringLiteral(" ***\n"), QStringLiteral(" ***\n"));
    showDisplayLog();
    pixmapLabelResult->setPixmap(loadPicture(picture));
    buttonStart->setEnabled(true);
    setRunInProgress(false);
}

// The step dialogs go when control is back in the event loop, never inside their own signals.
void k7Aid_MainDialog::releaseStepDialogs()
{
    // The casts give the initializer list a single element type.
    for (QDialog* dialog : {static_cast<QDialog*>(buttonDialog), static_cast<QDialog*>(emissionDialog)})
    {
        if (dialog == nullptr)
            continue;
        // Both directions, so no signal reaches a window that is about to go, and no late signal
        // of its own reaches this window.
        disconnect(dialog, nullptr, this, nullptr);
        disconnect(this, nullptr, dialog, nullptr);
        dialog->hide();
        // deleteLater, because finishRun can run inside the emission window's closeEvent or its
        // Continue signal, and deleting the sender there would remove it under its own call.
        dialog->deleteLater();
    }
    // Null pointers tell updateButtonDialog, prepareEmissionDialog, onExecuteTest and the
    // destructor that the windows are gone.
    buttonDialog = nullptr;
    emissionDialog = nullptr;
}

void k7Aid_MainDialog::setRunInProgress(bool inProgress)
{
    runInProgress = inProgress;
    // Starting, the service windows and a change of language would interleave with the run's
    // instrument calls.
    startTestAction->setEnabled(!inProgress);
    languageMenu->menuAction()->setEnabled(!inProgress);
    // The hidden Trax entry is in the list too, so revealing it during a run leaves it disabled.
    for (QAction* action : availableServiceActions)
        action->setEnabled(!inProgress);
}

void k7Aid_MainDialog::appendToLogs(const QString& displayText, const QString& englishText)
{
    displayLog_ += displayText;
    englishLog_ += englishText;
    // Any new text makes the log unsaved.
    saved = false;
}

void k7Aid_MainDialog::showDisplayLog()
{
    // Laying out the whole log again at every step costs more the longer it grows: the view gets only
    // the lines added since it last showed the log, unless it shows something else by now.
    writingDisplayLog = true;
    // With "Test" shown and a log of "Test ok", only " ok" is inserted; a log that no longer
    // starts with what was shown, as after a new start, is written whole.
    if (shownDisplayLog && displayLog_.startsWith(*shownDisplayLog))
    {
        if (displayLog_.size() > shownDisplayLog->size())
        {
            QTextCursor end(testText->document());
            end.movePosition(QTextCursor::End);
            end.insertText(displayLog_.sliced(shownDisplayLog->size()));
        }
    }
    else
    {
        testText->setPlainText(displayLog_);
    }
    writingDisplayLog = false;
    shownDisplayLog = displayLog_;
    // Keeps the newest lines in view.
    testText->verticalScrollBar()->setValue(testText->verticalScrollBar()->maximum());
}

// ---------------------------------------------------------------------------------------------------
// Texts, languages and menus

void k7Aid_MainDialog::languageChange()
{
    // The texts that a LanguageChange event renews; polish renews the intro text and the menus.
    setWindowTitle(tr("k7 Diagnostics"));
    textLabelSingle->setText(tr("Single Test"));
    textLabelOverall->setText(tr("Overall Test"));
    textLabelTitle->setText(tr("Welcome to Vistra Diagnostics"));
}

bool k7Aid_MainDialog::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // onLanguageChange already polishes during construction; the flag keeps the Polish event from
    // writing the intro text a second time.
    if (event->type() == QEvent::Polish && !polished)
        polish();
    return handled;
}

void k7Aid_MainDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    QDialog::changeEvent(event);
}

void k7Aid_MainDialog::polish()
{
    polished = true;
    pixmapLabelResult->setPixmap(loadPicture(QStringLiteral("TestInProgress.png")));
    // Replaces the log view's content; the change signal drops the shown log, so the next run's
    // log is written whole.
    testText->setPlainText(
        tr("This test application performs a functionality check of your Vistra (Pro, Monitor, Display) or "
           "your Vistra Trax. It will take a few minutes.") +
        QStringLiteral("\n\n") + tr("Vistra test (Pro, Monitor, Display)") + QStringLiteral(":\n") +
        tr("Please connect your Vistra device and press the start button. During the test you will be "
           "requested to push the Vistra (Pro, Monitor) button, to set the Vistra (Pro, Monitor) on the "
           "white reference and on the computer screen.") +
        QStringLiteral("\n\n") + tr("Vistra Trax test") + QStringLiteral(":\n") +
        tr("Please connect your Vistra Trax with the inserted Vistra Pro device and press the start "
           "button.") +
        QStringLiteral("\n\n") + tr("Please follow the instructions carefully.") + QStringLiteral("\n") +
        tr("Quit all other applications before you start the test.") + QStringLiteral("\n") +
        tr("Check out the help for further information on the test or to find out what to do in case of a "
           "test failure.") +
        QStringLiteral("\n"));
    // The menus take their texts here as well, because polish follows every change of translator.
    retranslateMenus();
}

void k7Aid_MainDialog::buildMenus()
{
    fileMenu = new QMenu(this);
    startTestAction = fileMenu->addAction(QString(), this, &k7Aid_MainDialog::startTest);
    saveLogAction = fileMenu->addAction(QString(), this, &k7Aid_MainDialog::onSave);
    exitAction = fileMenu->addAction(QString(), this, &k7Aid_MainDialog::onExit);

    serviceMenu = new QMenu(this);
    // The restore and Trax entries are the ones that setRunInProgress disables during a run.
    emergencyRestoreAction = serviceMenu->addAction(QString(), this, &k7Aid_MainDialog::restore);
    availableServiceActions.append(emergencyRestoreAction);
    traxWhiteTransferAction =
        serviceMenu->addAction(QString(), this, &k7Aid_MainDialog::onSynchronizeTraxWhitebases);
    // Hidden until a Ctrl right click on the title reveals it.
    traxWhiteTransferAction->setVisible(false);
    availableServiceActions.append(traxWhiteTransferAction);

    languageMenu = new QMenu(this);
    QStringList entries =
        QDir(languageFolder)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // "Strings_de.qm", "Strings_en.qm", "Strings_fr.qm" become en, de, fr, so English, when its
    // file exists, is position 0.
    if (entries.removeOne(englishLanguageFile))
        entries.prepend(englishLanguageFile);
    for (const QString& entry : std::as_const(entries))
    {
        // Only names containing ".qm" become entries; id counts the entries added, so it matches
        // the position in languageActions and in the stored setting.
        if (!entry.contains(QStringLiteral(".qm")))
            continue;
        QAction* action = languageMenu->addAction(languageEntryText(entry));
        action->setCheckable(true);
        // The file name is kept in the action's What's This text; onLanguageChange and onHelp read
        // it back.
        action->setWhatsThis(entry);
        const int id = static_cast<int>(languageActions.size());
        connect(action, &QAction::triggered, this, [this, id] { onLanguageChange(id); });
        languageActions.append(action);
    }

    helpMenu = new QMenu(this);
    aboutAction = helpMenu->addAction(QString(), this, &k7Aid_MainDialog::about);
    updatesAction = helpMenu->addAction(QString(), this, &k7Aid_MainDialog::checkUpdates);
    supportAction = helpMenu->addAction(QString(), this, &k7Aid_MainDialog::getSupport);
    helpAction = helpMenu->addAction(QString(), this, &k7Aid_MainDialog::onHelp);

    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // The menu titles stand light on the window's picture; the opened menus keep the desktop's colours.
    QPalette barPalette = menuBar->palette();
    barPalette.setColor(QPalette::Active, QPalette::ButtonText, QColor(229, 229, 229));
    barPalette.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(229, 229, 229));
    barPalette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 150, 190));
    menuBar->setPalette(barPalette);
    for (QMenu* menu : {fileMenu, serviceMenu, languageMenu, helpMenu})
    {
        QPalette menuPalette = QApplication::palette(menu);
        // With every resolve bit set, the palette counts as wholly set on the menu, so no colour
        // propagates into it from its parent.
        menuPalette.setResolveMask(~QPalette::ResolveMask(0));
        menu->setPalette(menuPalette);
    }
    menuBar->addMenu(fileMenu);
    menuBar->addMenu(serviceMenu);
    menuBar->addMenu(languageMenu);
    menuBar->addMenu(helpMenu);
    retranslateMenus();
    // No layout places the bar: it spans the width at the top, which is 736 after the
    // constructor's resize.
    menuBar->setGeometry(0, 0, width(), menuBar->sizeHint().height());
}

void k7Aid_MainDialog::retranslateMenus()
{
    fileMenu->setTitle(tr("&File"));
    startTestAction->setText(tr("&Start Test"));
    saveLogAction->setText(tr("Save &Log As..."));
    exitAction->setText(tr("E&xit"));
    serviceMenu->setTitle(tr("&Service"));
    emergencyRestoreAction->setText(tr("&Emergency Restore"));
    traxWhiteTransferAction->setText(tr("&Trax White Transfer"));
    languageMenu->setTitle(tr("&Language"));
    helpMenu->setTitle(tr("&Help"));
    aboutAction->setText(tr("&About"));
    updatesAction->setText(tr("Available &Updates"));
    supportAction->setText(tr("&Support"));
    helpAction->setText(tr("&Help"));
}

void k7Aid_MainDialog::applyStoredLanguage()
{
    ProgramSettings settings;
    int position = settings.value(ProgramSettings::languageId, 0).toInt();
    // A stored position outside the menu, say 5 with three files, becomes 0 and is stored; with no
    // files it becomes -1.
    if (position < 0 || position >= languageActions.size())
    {
        position = languageActions.isEmpty() ? -1 : 0;
        settings.setValue(ProgramSettings::languageId, position);
    }
    if (position < 0)
    {
        // No translation files: an empty translator, the texts stay English.
        translator = new QTranslator(this);
        QCoreApplication::installTranslator(translator);
        return;
    }
    onLanguageChange(position);
}

void k7Aid_MainDialog::onLanguageChange(int id)
{
    if (id < 0 || id >= languageActions.size())
        return;
    const QString file = languageActions.at(id)->whatsThis();
    // All entries are unchecked and the chosen one checked, because the actions form no group.
    for (QAction* action : std::as_const(languageActions))
        action->setChecked(false);
    languageActions.at(id)->setChecked(true);

    if (translator != nullptr)
    {
        // The old translator is removed and deleted before the new one is installed.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    auto* programTranslator = new ProgramTranslator(this);
    // A file that cannot be loaded leaves the translator empty: the texts stay English.
    if (!programTranslator->loadLanguage(file, languageFolder))
        qWarning("Translation file %s could not be loaded", qUtf8Printable(file));
    translator = programTranslator;
    // Installing sends a LanguageChange event to the widgets, so each window's languageChange
    // renews its texts.
    QCoreApplication::installTranslator(translator);

    // Rewriting an unchanged setting would cost every start-up a locked write of the settings file.
    ProgramSettings settings;
    // Compared as text: a stored 2 reads as "2", so only a different position is written.
    if (settings.value(ProgramSettings::languageId).toString() != QString::number(id))
        settings.setValue(ProgramSettings::languageId, id);
    // Renews the intro text and the menus, which no LanguageChange handler covers.
    polish();
}

// ---------------------------------------------------------------------------------------------------
// The log file and closing

bool k7Aid_MainDialog::saveLog()
{
    // Nothing new since the last write, so no dialog opens.
    if (saved)
        return true;
    const QString name = chooseLogFile();
    if (name.isEmpty())
        return false;
    writeLog(name);
    return true;
}

QString k7Aid_MainDialog::chooseLogFile()
{
    ProgramSettings settings;
    // The dialog opens in the last folder, with the run's log name proposed.
    const QString start =
        settings.value(ProgramSettings::savePath).toString() + QStringLiteral("/") + logName;

    QFileDialog dialog(this, tr("Choose a filename"), start, tr("Log (*.*)"));
    dialog.setObjectName(tr("save file dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Replacing a file is asked below, in the program's own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString name = dialog.selectedFiles().constFirst();

    // The folder is stored as soon as a name is chosen, even when the replace question then
    // cancels.
    settings.setValue(ProgramSettings::savePath, QFileInfo(name).absolutePath());
    name = withDefaultSuffix(name, tr(".log"));
    if (QFileInfo::exists(name) &&
        !askQuestion(this, tr("Filename already in use"), tr("Do you want to replace the existing file?"),
                     tr("Yes"), tr("No")))
        return QString();
    return name;
}

void k7Aid_MainDialog::writeLog(const QString& name)
{
    // Position 0 is the English file when it exists, so the English copy goes with any other
    // stored position.
    const bool withEnglishLog = ProgramSettings().value(ProgramSettings::languageId, 0).toInt() != 0;
    QString error;
    if (!writeLogFile(name, logFileText(displayLog_, englishLog_, withEnglishLog), error))
    {
        showWarning(this, tr("Log not saved"),
                    tr("The log could not be written to %1:\n%2").arg(QDir::toNativeSeparators(name), error));
        return;
    }
    // Only a successful write counts as saved.
    saved = true;
}

void k7Aid_MainDialog::onSave()
{
    // The menu entry asks for a file even when the log is saved; a cancelled choice restores the
    // old state, and a failed write leaves the log unsaved.
    const bool wasSaved = saved;
    saved = false;
    if (!saveLog())
        saved = wasSaved;
}

void k7Aid_MainDialog::closeEvent(QCloseEvent* event)
{
    bool closes = saved;
    if (!closes)
    {
        // The first button, Yes, means save, so the window closes without more questions only on
        // No.
        closes = !askQuestion(this, tr("Testreport not saved"),
                              tr("Do you want to save the result of the testreport before exiting?"),
                              tr("Yes"), tr("No"));
        if (!closes)
        {
            const QString name = chooseLogFile();
            if (!name.isEmpty())
            {
                // The run ends before the file is written, so the file holds its verdict.
                if (runInProgress)
                    finishRun(ABORT);
                writeLog(name);
            }
            // A cancelled choice or a failed write keeps the window open.
            closes = saved;
        }
    }
    if (!closes)
    {
        event->ignore();
        return;
    }
    // A run does not go on without its window: it ends, and its step dialogs go with it, so that
    // closing the window ends the program.
    if (runInProgress)
        finishRun(ABORT);
    event->accept();
}

void k7Aid_MainDialog::reject()
{
    // Escape goes through closeEvent too, with its save question.
    close();
}

void k7Aid_MainDialog::onExit()
{
    close();
}

// ---------------------------------------------------------------------------------------------------
// Pages and service windows

void k7Aid_MainDialog::onHelp()
{
    const int position = ProgramSettings().value(ProgramSettings::languageId, 0).toInt();
    // Stored position 1 for "Strings_de.qm" gives "Help_de.html"; a position outside the menu
    // gives "Help_.html", and a missing page falls back to "Help_en.html".
    QString id = position >= 0 && position < languageActions.size()
                     ? languageActions.at(position)->whatsThis()
                     : QString();
    id.remove(QStringLiteral("Strings_")).remove(QStringLiteral(".qm"));
    QString page = QStringLiteral("Help_") + id + QStringLiteral(".html");
    if (programPagePath(page).isEmpty())
        page = QStringLiteral("Help_en.html");
    openDocument(page);
}

void k7Aid_MainDialog::checkUpdates()
{
    openDocument(QStringLiteral("update.html"));
}

void k7Aid_MainDialog::getSupport()
{
    // The file name is translatable, so a translation can point at its own support page.
    openDocument(tr("support.html"));
}

void k7Aid_MainDialog::onLogo()
{
    openDocument(QStringLiteral("logo.html"));
}

void k7Aid_MainDialog::openDocument(const QString& file)
{
    // Whether the desktop opened the page is not used.
    openProgramPage(file);
}

void k7Aid_MainDialog::about()
{
    if (!aboutScreen)
        aboutScreen = std::make_unique<k7Aid_AboutScreen>();
    aboutScreen->show();
}

void k7Aid_MainDialog::restore()
{
    // One window for the program's life: the serial number typed stays for the next time.
    if (restoreDialog == nullptr)
        restoreDialog = new k7Aid_RestoreDialog(this);
    // Made modal again at each showing.
    restoreDialog->setModal(true);
    restoreDialog->show();
}

void k7Aid_MainDialog::onSynchronizeTraxWhitebases()
{
    // A new wizard each time, reset and run modally; it is gone when the call returns.
    k7Aid_TraxWhitebaseDialog wizard(this);
    wizard.reset();
    wizard.exec();
}

void k7Aid_MainDialog::mousePressEvent(QMouseEvent* event)
{
    // Only the right button alone, with Ctrl alone, inside the title label reveals the Trax entry,
    // which then stays visible.
    if (event->button() == Qt::RightButton && event->buttons() == Qt::RightButton &&
        event->modifiers() == Qt::ControlModifier &&
        textLabelTitle->geometry().contains(event->position().toPoint()))
        traxWhiteTransferAction->setVisible(true);
}
