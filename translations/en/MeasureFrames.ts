<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>MeasureFrames</name>
    <message numerus="yes">
        <source>{done} of %n frames · {bytes} read</source>
        <translation>
            <numerusform>{done} of %n frame · {bytes} read</numerusform>
            <numerusform>{done} of %n frames · {bytes} read</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames could not be measured; the run measured every other frame.</source>
        <translation>
            <numerusform>%n frame could not be measured; the run measured every other frame.</numerusform>
            <numerusform>%n frames could not be measured; the run measured every other frame.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames of the archive have no pixel measurement yet: no background score, no calibration check and no measured sky rest on them.</source>
        <translation>
            <numerusform>%n frame of the archive has no pixel measurement yet: no background score, no calibration check and no measured sky rest on it.</numerusform>
            <numerusform>%n frames of the archive have no pixel measurement yet: no background score, no calibration check and no measured sky rest on them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n calibration frames of this camera have no pixel measurement yet, so this check cannot compare them.</source>
        <translation>
            <numerusform>%n calibration frame of this camera has no pixel measurement yet, so this check cannot compare it.</numerusform>
            <numerusform>%n calibration frames of this camera have no pixel measurement yet, so this check cannot compare them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n lights of this project have no pixel measurement yet, so they have no background score and no measured sky.</source>
        <translation>
            <numerusform>%n light of this project has no pixel measurement yet, so it has no background score and no measured sky.</numerusform>
            <numerusform>%n lights of this project have no pixel measurement yet, so they have no background score and no measured sky.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{measured} of %n frames measured · {bytes} read</source>
        <translation>
            <numerusform>{measured} of %n frame measured · {bytes} read</numerusform>
            <numerusform>{measured} of %n frames measured · {bytes} read</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> · %n could not be measured (see the task's details)</source>
        <translation>
            <numerusform> · %n frame could not be measured (see the task's details)</numerusform>
            <numerusform> · %n frames could not be measured (see the task's details)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> · measured sky for {lights} of %n lights</source>
        <translation>
            <numerusform> · measured sky for {lights} of %n light</numerusform>
            <numerusform> · measured sky for {lights} of %n lights</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>only %n of {frames} sit in a computed night</source>
        <translation>
            <numerusform>only %n of {frames} sits in a computed night</numerusform>
            <numerusform>only %n of {frames} sit in a computed night</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames have files whose pixels cannot be read. They are listed under Data hygiene and are read again only once their files change.</source>
        <translation>
            <numerusform>%n frame has a file whose pixels cannot be read. It is listed under Data hygiene and is read again only once its file changes.</numerusform>
            <numerusform>%n frames have files whose pixels cannot be read. They are listed under Data hygiene and are read again only once their files change.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames were not read again: their pixels could not be read before, and their files have not changed since.</source>
        <translation>
            <numerusform>%n frame was not read again: its pixels could not be read before, and its file has not changed since.</numerusform>
            <numerusform>%n frames were not read again: their pixels could not be read before, and their files have not changed since.</numerusform>
        </translation>
    </message>
</context>
</TS>
