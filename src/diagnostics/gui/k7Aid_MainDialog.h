#pragma once
// The program's window: starts a test run of the connected instrument and drives it step by step,
// shows the running log and the verdict, saves the log, and offers the languages, the help pages and
// the service windows.

#include <QDialog>
#include <QList>
#include <QTimer>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QTextEdit;
class QTranslator;
class XBitmapButton;
class k7Aid_AboutScreen;
class k7Aid_ButtonDialog;
class k7Aid_EmissionDialog;
class k7Aid_RestoreDialog;
class k7TestSuite;

enum RunResult
{
    PASS = 0,
    FAIL = 1,
    ABORT = 2
};

class k7Aid_MainDialog : public QDialog
{
    Q_OBJECT

public:
    explicit k7Aid_MainDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                              Qt::WindowFlags flags = {});
    ~k7Aid_MainDialog() override;

    QLabel* pixmapLabelResult;
    QTextEdit* testText;
    XBitmapButton* buttonSupport;
    XBitmapButton* buttonHelp;
    XBitmapButton* buttonStart;
    QLabel* textLabelSingle;
    QLabel* textLabelOverall;
    QProgressBar* progressBarSingle;
    QProgressBar* progressBarOverall;
    QLabel* textLabelTitle;

    QMenuBar* menuBar;
    QMenu* fileMenu;
    QMenu* serviceMenu;
    QMenu* languageMenu;
    QMenu* helpMenu;

    // The Service menu's items; the second stays hidden until Ctrl and a right click on the title.
    QAction* emergencyRestoreAction;
    QAction* traxWhiteTransferAction;

    // The translated log that the window shows, and the same in English.
    QString displayLog() const { return displayLog_; }
    QString englishLog() const { return englishLog_; }
    // Whether the current log is in a file or needs none.
    bool isSaved() const { return saved; }
    // Whether a run is between its start and its verdict.
    bool isRunInProgress() const { return runInProgress; }

signals:
    void changeColor(const QColor& color);
    void changeButtonScreenProgress(int step, int steps);

public slots:
    virtual void init();
    virtual void onStart();
    virtual void onHelp();
    virtual void startTest();
    virtual void checkUpdates();
    virtual void getSupport();
    virtual void onExecuteTest();
    virtual void about();
    virtual void onLogo();
    virtual void onEmissionDialogClose();
    // Shows the one restore window, modal, and returns at once.
    virtual void restore();
    virtual void onLanguageChange(int id);
    virtual void onExit();
    virtual void onSynchronizeTraxWhitebases();
    virtual void onSave();

protected slots:
    virtual void languageChange();

protected:
    // Saves the log unless it is saved; returns false when the user cancelled the file dialog or
    // declined to replace a file, so that nothing was attempted.
    virtual bool saveLog();
    virtual void prepareEmissionDialog(bool& waitForUser);
    virtual void openDocument(const QString& file);
    virtual void finishRun(RunResult result);
    virtual void updateButtonDialog();
    virtual void buildMenus();
    // The suite for the instrument that answers now; the caller owns it.
    virtual k7TestSuite* createSuite();

    // The pictures, the welcome text and the menus' texts: before the window is first shown and after
    // every change of language.
    virtual void polish();

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window as its close button does.
    void reject() override;

private:
    void applyStoredLanguage();
    void retranslateMenus();
    void appendToLogs(const QString& displayText, const QString& englishText);
    void showDisplayLog();
    void setRunInProgress(bool inProgress);
    void releaseStepDialogs();
    // The file the user chooses for the log, replacing an existing one only when confirmed; empty when
    // the user cancelled.
    QString chooseLogFile();
    // Writes the logs to name; they are saved when that worked.
    void writeLog(const QString& name);

    bool saved = true;
    QString englishLog_;
    k7Aid_EmissionDialog* emissionDialog = nullptr;
    unsigned short step = 0;
    unsigned short testIndex = 0;
    std::unique_ptr<k7TestSuite> suite;
    QString displayLog_;
    // The display log as the view shows it; none while the view shows something else.
    std::optional<QString> shownDisplayLog;
    bool writingDisplayLog = false;
    k7Aid_ButtonDialog* buttonDialog = nullptr;
    QString logName;

    bool runInProgress = false;
    bool polished = false;
    QTimer stepTimer;
    QTranslator* translator = nullptr;
    std::unique_ptr<k7Aid_AboutScreen> aboutScreen;
    k7Aid_RestoreDialog* restoreDialog = nullptr;

    QAction* startTestAction = nullptr;
    QAction* saveLogAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* updatesAction = nullptr;
    QAction* supportAction = nullptr;
    QAction* helpAction = nullptr;
    QList<QAction*> languageActions;
    // The Service items whose windows the program has; they are disabled only while a run goes on.
    QList<QAction*> availableServiceActions;
};
