<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>RetentionReview</name>
    <message numerus="yes">
        <source>%n files · {size} · {reason}</source>
        <translation>
            <numerusform>%n file · {size} · {reason}</numerusform>
            <numerusform>%n files · {size} · {reason}</numerusform>
        </translation>
    </message>
</context>
</TS>
