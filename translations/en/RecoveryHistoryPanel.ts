<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>RecoveryHistoryPanel</name>
    <message numerus="yes">
        <source>{scope} · {selected} of %n files · {done} recovered</source>
        <translation>
            <numerusform>{scope} · {selected} of %n file · {done} recovered</numerusform>
            <numerusform>{scope} · {selected} of %n files · {done} recovered</numerusform>
        </translation>
    </message>
</context>
</TS>
