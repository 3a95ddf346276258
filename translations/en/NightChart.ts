<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>NightChart</name>
    <message numerus="yes">
        <source>%n recorded minutes</source>
        <comment>after "of"</comment>
        <translation>
            <numerusform>%n recorded minute</numerusform>
            <numerusform>%n recorded minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{line}: %n of {recorded} were judged usable.</source>
        <translation>
            <numerusform>{line}: %n of {recorded} was judged usable.</numerusform>
            <numerusform>{line}: %n of {recorded} were judged usable.</numerusform>
        </translation>
    </message>
</context>
</TS>
