#pragma once
// The user's hand at the colour-patch window: presses Continue as soon as the patches are up.

#include "ScriptedSuite.h"
#include "XBitmapButton.h"

#include <QTest>
#include <QTimer>

class PatchWatcher
{
public:
    PatchWatcher()
    {
        QObject::connect(&timer, &QTimer::timeout,
                         []
                         {
                             if (k7Aid_EmissionDialog* dialog = visibleEmissionDialog();
                                 dialog && dialog->buttonContinue->isEnabled())
                                 QTest::mouseClick(dialog->buttonContinue, Qt::LeftButton);
                         });
        timer.start(20);
    }

private:
    QTimer timer;
};
