<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>RecoveryTestReview</name>
    <message numerus="yes">
        <source>{scope} · {selected} of %n saved files</source>
        <translation>
            <numerusform>{scope} · {selected} of %n saved file</numerusform>
            <numerusform>{scope} · {selected} of %n saved files</numerusform>
        </translation>
    </message>
</context>
</TS>
