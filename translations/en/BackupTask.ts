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
</context>
</TS>
