<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>TrashReviewDialog</name>
    <message numerus="yes">
        <source>%n files · {size} stay on the destination</source>
        <translation>
            <numerusform>%n file · {size} stay on the destination</numerusform>
            <numerusform>%n files · {size} stay on the destination</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files are also part of other versions and stay where they are.</source>
        <translation>
            <numerusform>%n file is also part of other versions and stays where it is.</numerusform>
            <numerusform>%n files are also part of other versions and stay where they are.</numerusform>
        </translation>
    </message>
</context>
</TS>
