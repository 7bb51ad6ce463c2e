<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>General Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prepare Button</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Button Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emission Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lamptest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reflectance Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistra Display Tests</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistra Monitor Tests</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistra Pro Tests</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistra Trax Tests</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Devices Found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microsoft Windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date and Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Driver version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Driver version Trax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Platform</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No device connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please make sure the Vistra is properly connected to the computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please make sure the Vistra is properly mounted on the screen for the next test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please press the button of the Vistra within the next 30 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please make sure the Vistra is removed from the screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ambient Light</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emission</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reflectance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reflectance Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistra Display Lite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistra Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device type: Vistra Monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device type: Vistra Pro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPLD version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark measurement count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lamp burning time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spot measurement count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan measurement count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device was disconnected during the test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Button is working normally</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Button is not working or was not pressed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LCD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CRT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select your screen type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please make sure the Vistra is on the white tile!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please make sure the Vistra Display is on a plan surface!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emission calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not successful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pass</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CRT calibration done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CRT calibration failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gray measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Black measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Red measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Green measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blue measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reflectance calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reflectance measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check measurement result</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reflectance spot test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanning calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reflectance scan test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reflectance drift test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are the measurement head and the white reference clean?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Is the Vistra placed on the white reference?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try the following steps and repeat the test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close all other applications.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable the sleep mode.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect laptop to power.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove not used PCMCIA cards.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect the Vistra directly to the USB root hub. Do not connect it to the keyboard or a non powered USB hub.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial number Vistra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial number Trax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan delay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last white transfer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Electrostatic foil test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home position test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spot calibration test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan calibration test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spot measurement test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan measurement test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal device parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark Measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail, too much dark noise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Noise Measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Noise measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail, too much electronic noise</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>k7Aid_AboutScreen</name>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>k7Aid_ButtonDialog</name>
    <message>
        <source>Button Check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please press the measure button.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>k7Aid_EmissionDialog</name>
    <message>
        <source>Emission Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please connect your device to the monitor holder and place it on your screen.
Click below to go on with the test.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>k7Aid_MainDialog</name>
    <message>
        <source>My language</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to repeat this test?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PASS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ABORT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Start Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save &amp;Log As...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Trax White Transfer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available &amp;Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This test application performs a functionality check of your Vistra (Pro, Monitor, Display) or your Vistra Trax. It will take a few minutes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistra test (Pro, Monitor, Display)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please connect your Vistra device and press the start button. During the test you will be requested to push the Vistra (Pro, Monitor) button, to set the Vistra (Pro, Monitor) on the white reference and on the computer screen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistra Trax test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please connect your Vistra Trax with the inserted Vistra Pro device and press the start button.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please follow the instructions carefully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit all other applications before you start the test.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check out the help for further information on the test or to find out what to do in case of a test failure.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>k7 Diagnostics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overall Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome to Vistra Diagnostics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log (*.*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>save file dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a filename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>.log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filename already in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to replace the existing file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testreport not saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to save the result of the testreport before exiting?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>support.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log not saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log could not be written to %1:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Emergency Restore</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>k7Aid_RestoreDialog</name>
    <message>
        <source>Restore failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>/home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore files (*.*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>open file dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not open file for reading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read file: Filesize is wrong</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read file: File is corrupt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial numbers do not match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore was successful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the serial number of the Vistra here:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please close all other applications before starting the restore process.
Make sure that the Vistra is connected correctly.
Do not disconnect your Vistra during the recovery process!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More than one Vistra is connected, so the restore cannot tell which one to write to.
Disconnect every other Vistra, leaving only the one whose serial number you typed, and try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>k7Aid_TraxWhitebaseDialog</name>
    <message>
        <source>Unknown error occured.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking devices...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Different Vistra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connected Vistra Pro does not have serial number %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect the Vistra Pro directly to the computer or USB hub.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t connect the Vistra Pro to the Trax.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Vistra Pro connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is not an Vistra Pro. Please connect an Vistra Pro device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Serial number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connected Vistra Pro does not have a valid serial number.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Place the Vistra Pro on its white tile and press the device button.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Place the Vistra Pro on the Vistra Pro white tile.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Turn the height adjustment wheel of the Trax clockwise, until the white reference is flat on the base plate. Place the Vistra Pro on the Trax white base (parallel to the back end of the base plate) and press the device button.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vistra Pro not properly connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error during measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t measure the Trax white base.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error after measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t fetch the Trax white base data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect the Vistra Pro with serial number %1 and connect it to the Trax.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press the Vistra button when ready.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Vistra on the Trax connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect the Vistra Pro to the Trax.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Driving to home position and transfering whitebase data to Trax.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t find home position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please make sure that the Trax is not blocked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White transfer successful.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your Trax is ready.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White transfer FAILED.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your Trax is NOT ready.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trax White Transfer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
