<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>SiteEstimatesPanel</name>
    <message numerus="yes">
        <source>measured sky for {lights} of %n lights</source>
        <translation>
            <numerusform>measured sky for {lights} of %n light</numerusform>
            <numerusform>measured sky for {lights} of %n lights</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>From the sky measurement of {time}: {calibrated} of %n groups calibrated, {sky}.</source>
        <translation>
            <numerusform>From the sky measurement of {time}: {calibrated} of %n group calibrated, {sky}.</numerusform>
            <numerusform>From the sky measurement of {time}: {calibrated} of %n groups calibrated, {sky}.</numerusform>
        </translation>
    </message>
</context>
</TS>
