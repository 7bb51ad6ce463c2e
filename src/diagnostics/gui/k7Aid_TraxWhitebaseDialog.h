#pragma once
// The white-base transfer wizard: the spectrophotometer measures the scanning table's white base while
// connected directly to the computer, is moved onto the table, and the measured spectrum is stored in
// the table. A one-second timer drives the steps; every instrument call goes through the SDK library.

#include <QDialog>
#include <QString>

#include <array>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class k7Aid_TraxWhitebaseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit k7Aid_TraxWhitebaseDialog(QWidget* parent = nullptr, const char* name = nullptr,
                                       bool modal = false, Qt::WindowFlags flags = {});

    QProgressBar* progressBar;
    QLabel* textLabelMsg;
    QPushButton* buttonCancel;

    // The step the wizard is at (0, 10-12, 20-22, 30-32, 40-42, 50-51, 60: the result page).
    int currentState() const { return state; }
    // The spectrum measured on the table's white base.
    const std::array<float, 36>& measuredWhiteBase() const { return whiteBase; }

public slots:
    // A spectrophotometer of the current device type answers and no table carries it.
    virtual bool isProConnectedDirectly();
    // A table carrying a spectrophotometer answers.
    virtual bool isTableConnected();
    // Back to the first step.
    virtual void reset();
    // A modal error box; timer ticks are ignored while it is open.
    virtual void criticalMessage(const QString& caption, const QString& text);
    // One tick of the wizard: handles the current step.
    virtual void slotTimer();
    virtual void setupMeasureTraxWhite();
    virtual void checkMeasureTraxWhite();
    virtual void stepMeasureTraxWhite();
    virtual void setupConnectK7toTrax();
    virtual void checkConnectK7toTrax();
    virtual void stepConnectK7toTrax();
    virtual void setupSynchronize();
    virtual void stepSynchronize();
    virtual void setupResult();

protected slots:
    virtual void languageChange();

public slots:
    virtual void setupConnectK7();
    virtual void checkConnectK7();
    virtual void stepConnectK7();
    virtual void setupCalibrate();
    virtual void checkCalibrate();
    virtual void stepCalibrate();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The window's picture, which also fixes its size.
    virtual void polish();

private:
    void initTimer();
    // Moves on to the first step of the next group of ten.
    void advanceToNextDecade();
    // Discards a button press made before the wizard asks for one.
    void discardEarlierKeyPress();
    // "Different Vistra" unless the instrument answering has the serial number the wizard started with.
    bool checkSameSerialNumber();

    QString resultText;
    std::array<float, 36> whiteBase{};
    int state = 0;
    QTimer* timer = nullptr;
    bool running = false;
    QString serial;
};
