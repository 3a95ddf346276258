<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>JobsTab</name>
    <message numerus="yes">
        <source>%n selected projects</source>
        <translation>
            <numerusform>%n selected project</numerusform>
            <numerusform>%n selected projects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files of this job have no backup copy yet.</source>
        <translation>
            <numerusform>%n file of this job has no backup copy yet.</numerusform>
            <numerusform>%n files of this job have no backup copy yet.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Automatic tests: rotating sample of up to %n files; test copies are retained</source>
        <translation>
            <numerusform>Automatic tests: rotating sample of up to %n file; test copies are retained</numerusform>
            <numerusform>Automatic tests: rotating sample of up to %n files; test copies are retained</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Last recovery test: {date} · {state} · {selected} of %n files</source>
        <translation>
            <numerusform>Last recovery test: {date} · {state} · {selected} of %n file</numerusform>
            <numerusform>Last recovery test: {date} · {state} · {selected} of %n files</numerusform>
        </translation>
    </message>
</context>
</TS>
