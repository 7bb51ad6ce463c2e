<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>General Information</source>
        <translation>Allgemeine Informationen</translation>
    </message>
    <message>
        <source>No Device</source>
        <translation>Kein Gerät</translation>
    </message>
    <message>
        <source>Preparation</source>
        <translation>Vorbereitung</translation>
    </message>
    <message>
        <source>Prepare Button</source>
        <translation>Tastentest vorbereiten</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Abschluss</translation>
    </message>
    <message>
        <source>Device Information</source>
        <translation>Geräteinformationen</translation>
    </message>
    <message>
        <source>Button Test</source>
        <translation>Tastentest</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Dark Measurement</source>
        <translation>Dunkelmessung</translation>
    </message>
    <message>
        <source>Noise Measurement</source>
        <translation>Rauschmessung</translation>
    </message>
    <message>
        <source>Emission Test</source>
        <translation>Emissionstest</translation>
    </message>
    <message>
        <source>Lamptest</source>
        <translation>Lampentest</translation>
    </message>
    <message>
        <source>Reflectance Test</source>
        <translation>Remissionstest</translation>
    </message>
    <message>
        <source>Vistra Display Tests</source>
        <translation>Tests für Vistra Display</translation>
    </message>
    <message>
        <source>Vistra Monitor Tests</source>
        <translation>Tests für Vistra Monitor</translation>
    </message>
    <message>
        <source>Vistra Pro Tests</source>
        <translation>Tests für Vistra Pro</translation>
    </message>
    <message>
        <source>Vistra Trax Tests</source>
        <translation>Tests für Vistra Trax</translation>
    </message>
    <message>
        <source>No Devices Found</source>
        <translation>Keine Geräte gefunden</translation>
    </message>
    <message>
        <source>Microsoft Windows</source>
        <translation>Microsoft Windows</translation>
    </message>
    <message>
        <source>Date and Time</source>
        <translation>Datum und Uhrzeit</translation>
    </message>
    <message>
        <source>Application version</source>
        <translation>Programmversion</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Driver version</source>
        <translation>Treiberversion</translation>
    </message>
    <message>
        <source>Driver version Trax</source>
        <translation>Treiberversion Trax</translation>
    </message>
    <message>
        <source>Platform</source>
        <translation>Plattform</translation>
    </message>
    <message>
        <source>No device connected</source>
        <translation>Kein Gerät angeschlossen</translation>
    </message>
    <message>
        <source>Please make sure the Vistra is properly connected to the computer</source>
        <translation>Bitte stellen Sie sicher, dass das Vistra richtig an den Computer angeschlossen ist</translation>
    </message>
    <message>
        <source>Please make sure the Vistra is properly mounted on the screen for the next test</source>
        <translation>Bitte stellen Sie sicher, dass das Vistra für den nächsten Test richtig am Bildschirm angebracht ist</translation>
    </message>
    <message>
        <source>Please press the button of the Vistra within the next 30 seconds</source>
        <translation>Bitte drücken Sie innerhalb der nächsten 30 Sekunden die Taste des Vistra</translation>
    </message>
    <message>
        <source>Please make sure the Vistra is removed from the screen</source>
        <translation>Bitte stellen Sie sicher, dass das Vistra vom Bildschirm abgenommen ist</translation>
    </message>
    <message>
        <source>Ambient Light</source>
        <translation>Umgebungslicht</translation>
    </message>
    <message>
        <source>Emission</source>
        <translation>Emission</translation>
    </message>
    <message>
        <source>Reflectance</source>
        <translation>Remission</translation>
    </message>
    <message>
        <source>Reflectance Scan</source>
        <translation>Remissions-Scan</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Blitzlicht</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Device type</source>
        <translation>Gerätetyp</translation>
    </message>
    <message>
        <source>Vistra Display Lite</source>
        <translation>Vistra Display Lite</translation>
    </message>
    <message>
        <source>Vistra Display</source>
        <translation>Vistra Display</translation>
    </message>
    <message>
        <source>Version 2</source>
        <translation>Version 2</translation>
    </message>
    <message>
        <source>Version 1</source>
        <translation>Version 1</translation>
    </message>
    <message>
        <source>Device type: Vistra Monitor</source>
        <translation>Gerätetyp: Vistra Monitor</translation>
    </message>
    <message>
        <source>Device type: Vistra Pro</source>
        <translation>Gerätetyp: Vistra Pro</translation>
    </message>
    <message>
        <source>filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Firmware version</source>
        <translation>Firmwareversion</translation>
    </message>
    <message>
        <source>CPLD version</source>
        <translation>CPLD-Version</translation>
    </message>
    <message>
        <source>Dark measurement count</source>
        <translation>Anzahl der Dunkelmessungen</translation>
    </message>
    <message>
        <source>Lamp burning time</source>
        <translation>Brenndauer der Lampe</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>Spot measurement count</source>
        <translation>Anzahl der Einzelmessungen</translation>
    </message>
    <message>
        <source>Scan measurement count</source>
        <translation>Anzahl der Scanmessungen</translation>
    </message>
    <message>
        <source>The device was disconnected during the test</source>
        <translation>Das Gerät wurde während des Tests getrennt</translation>
    </message>
    <message>
        <source>Button is working normally</source>
        <translation>Die Taste funktioniert einwandfrei</translation>
    </message>
    <message>
        <source>Button is not working or was not pressed</source>
        <translation>Die Taste funktioniert nicht oder wurde nicht gedrückt</translation>
    </message>
    <message>
        <source>LCD</source>
        <translation>LCD</translation>
    </message>
    <message>
        <source>CRT</source>
        <translation>CRT</translation>
    </message>
    <message>
        <source>Please select your screen type:</source>
        <translation>Bitte wählen Sie Ihren Bildschirmtyp:</translation>
    </message>
    <message>
        <source>Please make sure the Vistra is on the white tile!</source>
        <translation>Bitte stellen Sie sicher, dass das Vistra auf der Weißkachel steht!</translation>
    </message>
    <message>
        <source>Please make sure the Vistra Display is on a plan surface!</source>
        <translation>Bitte stellen Sie sicher, dass das Vistra Display auf einer ebenen Fläche liegt!</translation>
    </message>
    <message>
        <source>Emission calibration</source>
        <translation>Emissionskalibrierung</translation>
    </message>
    <message>
        <source>Successful</source>
        <translation>Erfolgreich</translation>
    </message>
    <message>
        <source>Not successful</source>
        <translation>Nicht erfolgreich</translation>
    </message>
    <message>
        <source>Dark measurement</source>
        <translation>Dunkelmessung</translation>
    </message>
    <message>
        <source>Pass</source>
        <translation>Bestanden</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Fail, too much dark noise</source>
        <translation>Fehlgeschlagen, zu hohes Dunkelrauschen</translation>
    </message>
    <message>
        <source>Noise measurement</source>
        <translation>Rauschmessung</translation>
    </message>
    <message>
        <source>Fail, too much electronic noise</source>
        <translation>Fehlgeschlagen, zu hohes elektronisches Rauschen</translation>
    </message>
    <message>
        <source>CRT calibration done</source>
        <translation>CRT-Kalibrierung durchgeführt</translation>
    </message>
    <message>
        <source>CRT calibration failed</source>
        <translation>CRT-Kalibrierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>White measurement</source>
        <translation>Messung Weiß</translation>
    </message>
    <message>
        <source>Gray measurement</source>
        <translation>Messung Grau</translation>
    </message>
    <message>
        <source>Black measurement</source>
        <translation>Messung Schwarz</translation>
    </message>
    <message>
        <source>Red measurement</source>
        <translation>Messung Rot</translation>
    </message>
    <message>
        <source>Green measurement</source>
        <translation>Messung Grün</translation>
    </message>
    <message>
        <source>Blue measurement</source>
        <translation>Messung Blau</translation>
    </message>
    <message>
        <source>Reflectance calibration</source>
        <translation>Remissionskalibrierung</translation>
    </message>
    <message>
        <source>Reflectance measurement</source>
        <translation>Remissionsmessung</translation>
    </message>
    <message>
        <source>Check measurement result</source>
        <translation>Prüfung des Messergebnisses</translation>
    </message>
    <message>
        <source>Reflectance spot test</source>
        <translation>Test der Remissions-Einzelmessung</translation>
    </message>
    <message>
        <source>Scanning calibration</source>
        <translation>Scan-Kalibrierung</translation>
    </message>
    <message>
        <source>Reflectance scan test</source>
        <translation>Test der Remissions-Scanmessung</translation>
    </message>
    <message>
        <source>Reflectance drift test</source>
        <translation>Drifttest der Remission</translation>
    </message>
    <message>
        <source>Are the measurement head and the white reference clean?</source>
        <translation>Sind Messkopf und Weißreferenz sauber?</translation>
    </message>
    <message>
        <source>Is the Vistra placed on the white reference?</source>
        <translation>Steht das Vistra auf der Weißreferenz?</translation>
    </message>
    <message>
        <source>Try the following steps and repeat the test</source>
        <translation>Versuchen Sie die folgenden Schritte und wiederholen Sie den Test</translation>
    </message>
    <message>
        <source>Close all other applications.</source>
        <translation>Schließen Sie alle anderen Anwendungen.</translation>
    </message>
    <message>
        <source>Disable the sleep mode.</source>
        <translation>Schalten Sie den Energiesparmodus aus.</translation>
    </message>
    <message>
        <source>Connect laptop to power.</source>
        <translation>Schließen Sie den Laptop an das Stromnetz an.</translation>
    </message>
    <message>
        <source>Remove not used PCMCIA cards.</source>
        <translation>Entfernen Sie nicht benötigte PCMCIA-Karten.</translation>
    </message>
    <message>
        <source>Connect the Vistra directly to the USB root hub. Do not connect it to the keyboard or a non powered USB hub.</source>
        <translation>Schließen Sie das Vistra direkt am USB-Root-Hub an. Schließen Sie es nicht an der Tastatur oder an einem USB-Hub ohne eigene Stromversorgung an.</translation>
    </message>
    <message>
        <source>Measurement</source>
        <translation>Messung</translation>
    </message>
    <message>
        <source>Serial number Vistra</source>
        <translation>Seriennummer Vistra</translation>
    </message>
    <message>
        <source>Serial number Trax</source>
        <translation>Seriennummer Trax</translation>
    </message>
    <message>
        <source>Move speed</source>
        <translation>Verfahrgeschwindigkeit</translation>
    </message>
    <message>
        <source>Scan speed</source>
        <translation>Scangeschwindigkeit</translation>
    </message>
    <message>
        <source>Scan delay</source>
        <translation>Scanverzögerung</translation>
    </message>
    <message>
        <source>Last white transfer</source>
        <translation>Letzte Weißübertragung</translation>
    </message>
    <message>
        <source>Electrostatic foil test</source>
        <translation>Test der elektrostatischen Folie</translation>
    </message>
    <message>
        <source>Move test</source>
        <translation>Verfahrtest</translation>
    </message>
    <message>
        <source>Position test</source>
        <translation>Positionstest</translation>
    </message>
    <message>
        <source>Home position test</source>
        <translation>Test der Grundstellung</translation>
    </message>
    <message>
        <source>Spot calibration test</source>
        <translation>Kalibriertest Einzelmessung</translation>
    </message>
    <message>
        <source>Scan calibration test</source>
        <translation>Kalibriertest Scan</translation>
    </message>
    <message>
        <source>Spot measurement test</source>
        <translation>Messtest Einzelmessung</translation>
    </message>
    <message>
        <source>Scan measurement test</source>
        <translation>Messtest Scan</translation>
    </message>
    <message>
        <source>Internal device parameters</source>
        <translation>Interne Geräteparameter</translation>
    </message>
</context>
<context>
    <name>k7Aid_AboutScreen</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
</context>
<context>
    <name>k7Aid_ButtonDialog</name>
    <message>
        <source>Button Check</source>
        <translation>Tastenprüfung</translation>
    </message>
    <message>
        <source>Please press the measure button.</source>
        <translation>Bitte drücken Sie die Messtaste.</translation>
    </message>
</context>
<context>
    <name>k7Aid_EmissionDialog</name>
    <message>
        <source>Emission Test</source>
        <translation>Emissionstest</translation>
    </message>
    <message>
        <source>Please connect your device to the monitor holder and place it on your screen.
Click below to go on with the test.</source>
        <translation>Bitte setzen Sie Ihr Gerät in die Monitorhalterung und bringen Sie es am Bildschirm an.
Klicken Sie unten, um mit dem Test fortzufahren.</translation>
    </message>
</context>
<context>
    <name>k7Aid_MainDialog</name>
    <message>
        <source>My language</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Test failed</source>
        <translation>Test fehlgeschlagen</translation>
    </message>
    <message>
        <source>Do you want to repeat this test?</source>
        <translation>Möchten Sie diesen Test wiederholen?</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>BESTANDEN</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>FEHLGESCHLAGEN</translation>
    </message>
    <message>
        <source>ABORT</source>
        <translation>ABGEBROCHEN</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Start Test</source>
        <translation>Test &amp;starten</translation>
    </message>
    <message>
        <source>Save &amp;Log As...</source>
        <translation>&amp;Protokoll speichern unter...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Service</source>
        <translation>&amp;Service</translation>
    </message>
    <message>
        <source>&amp;Emergency Restore</source>
        <translation>&amp;Notfallwiederherstellung</translation>
    </message>
    <message>
        <source>&amp;Trax White Transfer</source>
        <translation>&amp;Trax-Weißübertragung</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>S&amp;prache</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>Available &amp;Updates</source>
        <translation>Verfügbare &amp;Aktualisierungen</translation>
    </message>
    <message>
        <source>&amp;Support</source>
        <translation>&amp;Support</translation>
    </message>
    <message>
        <source>This test application performs a functionality check of your Vistra (Pro, Monitor, Display) or your Vistra Trax. It will take a few minutes.</source>
        <translation>Dieses Testprogramm prüft die Funktion Ihres Vistra (Pro, Monitor, Display) oder Ihres Vistra Trax. Der Test dauert einige Minuten.</translation>
    </message>
    <message>
        <source>Vistra test (Pro, Monitor, Display)</source>
        <translation>Vistra-Test (Pro, Monitor, Display)</translation>
    </message>
    <message>
        <source>Please connect your Vistra device and press the start button. During the test you will be requested to push the Vistra (Pro, Monitor) button, to set the Vistra (Pro, Monitor) on the white reference and on the computer screen.</source>
        <translation>Bitte schließen Sie Ihr Vistra an und drücken Sie die Start-Schaltfläche. Während des Tests werden Sie aufgefordert, die Taste des Vistra (Pro, Monitor) zu drücken und das Vistra (Pro, Monitor) auf die Weißreferenz und auf den Bildschirm zu setzen.</translation>
    </message>
    <message>
        <source>Vistra Trax test</source>
        <translation>Vistra-Trax-Test</translation>
    </message>
    <message>
        <source>Please connect your Vistra Trax with the inserted Vistra Pro device and press the start button.</source>
        <translation>Bitte schließen Sie Ihren Vistra Trax mit eingesetztem Vistra Pro an und drücken Sie die Start-Schaltfläche.</translation>
    </message>
    <message>
        <source>Please follow the instructions carefully.</source>
        <translation>Bitte folgen Sie den Anweisungen genau.</translation>
    </message>
    <message>
        <source>Quit all other applications before you start the test.</source>
        <translation>Beenden Sie alle anderen Anwendungen, bevor Sie den Test starten.</translation>
    </message>
    <message>
        <source>Check out the help for further information on the test or to find out what to do in case of a test failure.</source>
        <translation>In der Hilfe finden Sie weitere Informationen zum Test und erfahren, was bei einem fehlgeschlagenen Test zu tun ist.</translation>
    </message>
    <message>
        <source>k7 Diagnostics</source>
        <translation>k7 Diagnostics</translation>
    </message>
    <message>
        <source>Single Test</source>
        <translation>Einzeltest</translation>
    </message>
    <message>
        <source>Overall Test</source>
        <translation>Gesamttest</translation>
    </message>
    <message>
        <source>Welcome to Vistra Diagnostics</source>
        <translation>Willkommen bei Vistra Diagnostics</translation>
    </message>
    <message>
        <source>Log (*.*)</source>
        <translation>Protokoll (*.*)</translation>
    </message>
    <message>
        <source>save file dialog</source>
        <translation>save file dialog</translation>
    </message>
    <message>
        <source>Choose a filename</source>
        <translation>Dateinamen wählen</translation>
    </message>
    <message>
        <source>.log</source>
        <translation>.log</translation>
    </message>
    <message>
        <source>Filename already in use</source>
        <translation>Dateiname bereits vorhanden</translation>
    </message>
    <message>
        <source>Do you want to replace the existing file?</source>
        <translation>Möchten Sie die vorhandene Datei ersetzen?</translation>
    </message>
    <message>
        <source>Testreport not saved</source>
        <translation>Testbericht nicht gespeichert</translation>
    </message>
    <message>
        <source>Do you want to save the result of the testreport before exiting?</source>
        <translation>Möchten Sie das Ergebnis des Testberichts vor dem Beenden speichern?</translation>
    </message>
    <message>
        <source>support.html</source>
        <translation>support.html</translation>
    </message>
    <message>
        <source>Log not saved</source>
        <translation>Protokoll nicht gespeichert</translation>
    </message>
    <message>
        <source>The log could not be written to %1:
%2</source>
        <translation>Das Protokoll konnte nicht in %1 geschrieben werden:
%2</translation>
    </message>
</context>
<context>
    <name>k7Aid_RestoreDialog</name>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Enter the serial number of the Vistra here:</source>
        <translation>Geben Sie hier die Seriennummer des Vistra ein:</translation>
    </message>
    <message>
        <source>Please close all other applications before starting the restore process.
Make sure that the Vistra is connected correctly.
Do not disconnect your Vistra during the recovery process!</source>
        <translation>Bitte schließen Sie alle anderen Anwendungen, bevor Sie die Wiederherstellung starten.
Stellen Sie sicher, dass das Vistra richtig angeschlossen ist.
Trennen Sie Ihr Vistra während der Wiederherstellung nicht vom Computer!</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>/home</source>
        <translation>/home</translation>
    </message>
    <message>
        <source>Restore files (*.*)</source>
        <translation>Wiederherstellungsdateien (*.*)</translation>
    </message>
    <message>
        <source>open file dialog</source>
        <translation>open file dialog</translation>
    </message>
    <message>
        <source>Choose a file</source>
        <translation>Datei wählen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Could not open file for reading</source>
        <translation>Die Datei konnte nicht zum Lesen geöffnet werden</translation>
    </message>
    <message>
        <source>Could not read file: Filesize is wrong</source>
        <translation>Die Datei konnte nicht gelesen werden: Die Dateigröße ist falsch</translation>
    </message>
    <message>
        <source>Could not read file: File is corrupt</source>
        <translation>Die Datei konnte nicht gelesen werden: Die Datei ist beschädigt</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <source>Restore was successful</source>
        <translation>Die Wiederherstellung war erfolgreich</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Serial numbers do not match</source>
        <translation>Die Seriennummern stimmen nicht überein</translation>
    </message>
    <message>
        <source>Restore failed</source>
        <translation>Wiederherstellung fehlgeschlagen</translation>
    </message>
    <message>
        <source>More than one Vistra is connected, so the restore cannot tell which one to write to.
Disconnect every other Vistra, leaving only the one whose serial number you typed, and try again.</source>
        <translation>Es ist mehr als ein Vistra angeschlossen, daher kann die Wiederherstellung nicht erkennen, auf welches geschrieben werden soll.
Trennen Sie alle anderen Vistra vom Computer, sodass nur das Gerät mit der eingegebenen Seriennummer angeschlossen bleibt, und versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>k7Aid_TraxWhitebaseDialog</name>
    <message>
        <source>Trax White Transfer</source>
        <translation>Trax-Weißübertragung</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Unknown error occured.</source>
        <translation>Ein unbekannter Fehler ist aufgetreten.</translation>
    </message>
    <message>
        <source>Checking devices...</source>
        <translation>Geräte werden geprüft...</translation>
    </message>
    <message>
        <source>Connect the Vistra Pro directly to the computer or USB hub.</source>
        <translation>Schließen Sie das Vistra Pro direkt an den Computer oder an einen USB-Hub an.</translation>
    </message>
    <message>
        <source>Don&apos;t connect the Vistra Pro to the Trax.</source>
        <translation>Schließen Sie das Vistra Pro nicht an den Trax an.</translation>
    </message>
    <message>
        <source>No Vistra Pro connected</source>
        <translation>Kein Vistra Pro angeschlossen</translation>
    </message>
    <message>
        <source>This is not an Vistra Pro. Please connect an Vistra Pro device.</source>
        <translation>Dies ist kein Vistra Pro. Bitte schließen Sie ein Vistra Pro an.</translation>
    </message>
    <message>
        <source>Invalid Serial number</source>
        <translation>Ungültige Seriennummer</translation>
    </message>
    <message>
        <source>The connected Vistra Pro does not have a valid serial number.</source>
        <translation>Das angeschlossene Vistra Pro hat keine gültige Seriennummer.</translation>
    </message>
    <message>
        <source>Place the Vistra Pro on its white tile and press the device button.</source>
        <translation>Stellen Sie das Vistra Pro auf seine Weißkachel und drücken Sie die Gerätetaste.</translation>
    </message>
    <message>
        <source>Different Vistra</source>
        <translation>Anderes Vistra</translation>
    </message>
    <message>
        <source>The connected Vistra Pro does not have serial number %1.</source>
        <translation>Das angeschlossene Vistra Pro hat nicht die Seriennummer %1.</translation>
    </message>
    <message>
        <source>Calibration failed</source>
        <translation>Kalibrierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Place the Vistra Pro on the Vistra Pro white tile.</source>
        <translation>Stellen Sie das Vistra Pro auf die Weißkachel des Vistra Pro.</translation>
    </message>
    <message>
        <source>Turn the height adjustment wheel of the Trax clockwise, until the white reference is flat on the base plate. Place the Vistra Pro on the Trax white base (parallel to the back end of the base plate) and press the device button.</source>
        <translation>Drehen Sie das Höhenverstellrad des Trax im Uhrzeigersinn, bis die Weißreferenz flach auf der Grundplatte liegt. Stellen Sie das Vistra Pro auf die Weißbasis des Trax (parallel zur hinteren Kante der Grundplatte) und drücken Sie die Gerätetaste.</translation>
    </message>
    <message>
        <source>Vistra Pro not properly connected</source>
        <translation>Vistra Pro nicht richtig angeschlossen</translation>
    </message>
    <message>
        <source>Error during measurement</source>
        <translation>Fehler bei der Messung</translation>
    </message>
    <message>
        <source>Can&apos;t measure the Trax white base.</source>
        <translation>Die Weißbasis des Trax kann nicht gemessen werden.</translation>
    </message>
    <message>
        <source>Error after measurement</source>
        <translation>Fehler nach der Messung</translation>
    </message>
    <message>
        <source>Can&apos;t fetch the Trax white base data.</source>
        <translation>Die Messdaten der Trax-Weißbasis können nicht abgerufen werden.</translation>
    </message>
    <message>
        <source>Disconnect the Vistra Pro with serial number %1 and connect it to the Trax.</source>
        <translation>Trennen Sie das Vistra Pro mit der Seriennummer %1 vom Computer und schließen Sie es an den Trax an.</translation>
    </message>
    <message>
        <source>Press the Vistra button when ready.</source>
        <translation>Drücken Sie die Taste des Vistra, sobald Sie bereit sind.</translation>
    </message>
    <message>
        <source>No Vistra on the Trax connected</source>
        <translation>Kein Vistra am Trax angeschlossen</translation>
    </message>
    <message>
        <source>Connect the Vistra Pro to the Trax.</source>
        <translation>Schließen Sie das Vistra Pro an den Trax an.</translation>
    </message>
    <message>
        <source>Driving to home position and transfering whitebase data to Trax.</source>
        <translation>Fahrt in die Grundstellung und Übertragung der Weißbasisdaten an den Trax.</translation>
    </message>
    <message>
        <source>Can&apos;t find home position</source>
        <translation>Grundstellung nicht gefunden</translation>
    </message>
    <message>
        <source>Please make sure that the Trax is not blocked.</source>
        <translation>Bitte stellen Sie sicher, dass der Trax nicht blockiert ist.</translation>
    </message>
    <message>
        <source>White transfer successful.</source>
        <translation>Weißübertragung erfolgreich.</translation>
    </message>
    <message>
        <source>Your Trax is ready.</source>
        <translation>Ihr Trax ist betriebsbereit.</translation>
    </message>
    <message>
        <source>White transfer FAILED.</source>
        <translation>Weißübertragung FEHLGESCHLAGEN.</translation>
    </message>
    <message>
        <source>Your Trax is NOT ready.</source>
        <translation>Ihr Trax ist NICHT betriebsbereit.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
