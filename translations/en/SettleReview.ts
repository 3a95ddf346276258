<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>SettleReview</name>
    <message numerus="yes">
        <source>%n versions can be finished</source>
        <translation>
            <numerusform>%n version can be finished</numerusform>
            <numerusform>%n versions can be finished</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files · {size}</source>
        <translation>
            <numerusform>%n file · {size}</numerusform>
            <numerusform>%n files · {size}</numerusform>
        </translation>
    </message>
</context>
</TS>
