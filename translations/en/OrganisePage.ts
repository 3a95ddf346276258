<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>OrganisePage</name>
    <message numerus="yes">
        <source>%n calibration sets missing</source>
        <translation>
            <numerusform>%n calibration set missing</numerusform>
            <numerusform>%n calibration sets missing</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n return transfers recorded</source>
        <translation>
            <numerusform>%n return transfer recorded</numerusform>
            <numerusform>%n return transfers recorded</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files restored, %1 could not be.</source>
        <translation>
            <numerusform>%n file restored, %1 could not be.</numerusform>
            <numerusform>%n files restored, %1 could not be.</numerusform>
        </translation>
    </message>
</context>
</TS>
