<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>FilterAssignmentDialog</name>
    <message numerus="yes">
        <source>%n selected: they will be judged as “{filter}”.</source>
        <translation>
            <numerusform>%n selected: it will be judged as “{filter}”.</numerusform>
            <numerusform>%n selected: they will be judged as “{filter}”.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n selected: they will go by their headers again.</source>
        <translation>
            <numerusform>%n selected: it will go by its headers again.</numerusform>
            <numerusform>%n selected: they will go by their headers again.</numerusform>
        </translation>
    </message>
</context>
</TS>
