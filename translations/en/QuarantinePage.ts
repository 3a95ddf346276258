<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>QuarantinePage</name>
    <message numerus="yes">
        <source>move out: %n subframes, %1.</source>
        <translation>
            <numerusform>move out: %n subframe, %1.</numerusform>
            <numerusform>move out: %n subframes, %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>bring back: %n subframes, %1.</source>
        <translation>
            <numerusform>bring back: %n subframe, %1.</numerusform>
            <numerusform>bring back: %n subframes, %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n left alone (%1).</source>
        <translation>
            <numerusform>%n left alone (%1).</numerusform>
            <numerusform>%n left alone (%1).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n working sets,</source>
        <translation>
            <numerusform>%n working set,</numerusform>
            <numerusform>%n working sets,</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n subframes,</source>
        <translation>
            <numerusform>%n subframe,</numerusform>
            <numerusform>%n subframes,</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n could not be linked and are listed only - a hard link needs the same volume.</source>
        <translation>
            <numerusform>%n could not be linked and is listed only - a hard link needs the same volume.</numerusform>
            <numerusform>%n could not be linked and are listed only - a hard link needs the same volume.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files were not found on disk.</source>
        <translation>
            <numerusform>%n file was not found on disk.</numerusform>
            <numerusform>%n files were not found on disk.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files will be moved. Nothing is deleted, and the run can be undone. Continue?</source>
        <translation>
            <numerusform>%n file will be moved. Nothing is deleted, and the run can be undone. Continue?</numerusform>
            <numerusform>%n files will be moved. Nothing is deleted, and the run can be undone. Continue?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Put back the %n files of %1 that are not back yet?</source>
        <translation>
            <numerusform>Put back the %n file of %1 that is not back yet?</numerusform>
            <numerusform>Put back the %n files of %1 that are not back yet?</numerusform>
        </translation>
    </message>
</context>
</TS>
