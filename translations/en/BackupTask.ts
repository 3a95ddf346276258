<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>BackupTask</name>
    <message numerus="yes">
        <source>%n could not be written; that file names each one and why.</source>
        <translation>
            <numerusform>%n could not be written; that file names it and why.</numerusform>
            <numerusform>%n could not be written; that file names each one and why.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The lights lack %n calibration sets that are not in the archive: %1.</source>
        <translation>
            <numerusform>The lights lack %n calibration set that is not in the archive: %1.</numerusform>
            <numerusform>The lights lack %n calibration sets that are not in the archive: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every file was copied and verified, but the lights lack %n calibration sets that are not in the archive: %1.</source>
        <translation>
            <numerusform>Every file was copied and verified, but the lights lack %n calibration set that is not in the archive: %1.</numerusform>
            <numerusform>Every file was copied and verified, but the lights lack %n calibration sets that are not in the archive: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n raw frames</source>
        <translation>
            <numerusform>%n raw frame</numerusform>
            <numerusform>%n raw frames</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files cannot be written: %1.</source>
        <translation>
            <numerusform>%n file cannot be written: %1.</numerusform>
            <numerusform>%n files cannot be written: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames have no place in the copy and stay where they are: %1.</source>
        <translation>
            <numerusform>%n frame has no place in the copy and stays where it is: %1.</numerusform>
            <numerusform>%n frames have no place in the copy and stay where they are: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n calibration sets are not in the archive at all. The lights are copied regardless; the sets are listed below.</source>
        <translation>
            <numerusform>%n calibration set is not in the archive at all. The lights are copied regardless; the set is listed below.</numerusform>
            <numerusform>%n calibration sets are not in the archive at all. The lights are copied regardless; the sets are listed below.</numerusform>
        </translation>
    </message>
</context>
</TS>
