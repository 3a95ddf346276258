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
        <source>%n required calibration sets are missing.</source>
        <translation>
            <numerusform>%n required calibration set is missing.</numerusform>
            <numerusform>%n required calibration sets are missing.</numerusform>
        </translation>
    </message>
</context>
</TS>
