<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>BackupManagerPage</name>
    <message numerus="yes">
        <source>%n files recovered and verified</source>
        <translation>
            <numerusform>%n file recovered and verified</numerusform>
            <numerusform>%n files recovered and verified</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n existing files verified</source>
        <translation>
            <numerusform>%n existing file verified</numerusform>
            <numerusform>%n existing files verified</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files still need a backup</source>
        <translation>
            <numerusform>%n file still needs a backup</numerusform>
            <numerusform>%n files still need a backup</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Copy evidence checked at {when}: %n files on another volume. File sizes and timestamps matched stored verification records; this is not a new integrity check. Same-volume copies are shown separately.</source>
        <translation>
            <numerusform>Copy evidence checked at {when}: %n file on another volume. File sizes and timestamps matched stored verification records; this is not a new integrity check. Same-volume copies are shown separately.</numerusform>
            <numerusform>Copy evidence checked at {when}: %n files on another volume. File sizes and timestamps matched stored verification records; this is not a new integrity check. Same-volume copies are shown separately.</numerusform>
        </translation>
    </message>
</context>
</TS>
