<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>BackupDialog</name>
    <message numerus="yes">
        <source>%n rows fewer than now</source>
        <translation>
            <numerusform>%n row fewer than now</numerusform>
            <numerusform>%n rows fewer than now</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n catalogued frames</source>
        <translation>
            <numerusform>%n catalogued frame</numerusform>
            <numerusform>%n catalogued frames</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n projects</source>
        <translation>
            <numerusform>%n project</numerusform>
            <numerusform>%n projects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n described filters</source>
        <translation>
            <numerusform>%n described filter</numerusform>
            <numerusform>%n described filters</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n observing sites</source>
        <translation>
            <numerusform>%n observing site</numerusform>
            <numerusform>%n observing sites</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n target and equipment aliases</source>
        <translation>
            <numerusform>%n target or equipment alias</numerusform>
            <numerusform>%n target and equipment aliases</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n saved settings or threshold sets</source>
        <translation>
            <numerusform>%n saved setting or threshold set</numerusform>
            <numerusform>%n saved settings or threshold sets</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n calibration exclusions</source>
        <translation>
            <numerusform>%n calibration exclusion</numerusform>
            <numerusform>%n calibration exclusions</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n assessed lights</source>
        <translation>
            <numerusform>%n assessed light</numerusform>
            <numerusform>%n assessed lights</numerusform>
        </translation>
    </message>
</context>
</TS>
