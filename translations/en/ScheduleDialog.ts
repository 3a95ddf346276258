<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>ScheduleDialog</name>
    <message numerus="yes">
        <source>%n selected projects and matching calibration</source>
        <translation>
            <numerusform>%n selected project and matching calibration</numerusform>
            <numerusform>%n selected projects and matching calibration</numerusform>
        </translation>
    </message>
</context>
</TS>
