<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>MainWindow</name>
    <message numerus="yes">
        <source> — %n folder(s) could not be read; the files below them were not checked</source>
        <translation>
            <numerusform> — %n folder could not be read; the files below it were not checked</numerusform>
            <numerusform> — %n folders could not be read; the files below them were not checked</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> — %n findings under Data hygiene</source>
        <translation>
            <numerusform> — %n finding under Data hygiene</numerusform>
            <numerusform> — %n findings under Data hygiene</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{hashed} of %n checksums computed</source>
        <translation>
            <numerusform>{hashed} of %n checksum computed</numerusform>
            <numerusform>{hashed} of %n checksums computed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n changed since they were scanned</source>
        <translation>
            <numerusform>, %n changed since it was scanned</numerusform>
            <numerusform>, %n changed since they were scanned</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file operations still need your attention; see the runs in the Assistant.</source>
        <translation>
            <numerusform>%n file operation still needs your attention; see the runs in the Assistant.</numerusform>
            <numerusform>%n file operations still need your attention; see the runs in the Assistant.</numerusform>
        </translation>
    </message>
</context>
</TS>
