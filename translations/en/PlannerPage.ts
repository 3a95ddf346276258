<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>PlannerPage</name>
    <message numerus="yes">
        <source>The limiting line for {filter} is {line}: {minutes} model minutes. The remaining {remaining} needs at least %n comparable nights.</source>
        <translation>
            <numerusform>The limiting line for {filter} is {line}: {minutes} model minutes. The remaining {remaining} needs at least %n comparable night.</numerusform>
            <numerusform>The limiting line for {filter} is {line}: {minutes} model minutes. The remaining {remaining} needs at least %n comparable nights.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{line} offers {minutes} model minutes. The remaining {remaining} needs at least %n comparable nights.</source>
        <translation>
            <numerusform>{line} offers {minutes} model minutes. The remaining {remaining} needs at least %n comparable night.</numerusform>
            <numerusform>{line} offers {minutes} model minutes. The remaining {remaining} needs at least %n comparable nights.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n roadmap nights calculated</source>
        <translation>
            <numerusform>%n roadmap night calculated</numerusform>
            <numerusform>%n roadmap nights calculated</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Comparing {filter} across %n nights and {goals}…</source>
        <translation>
            <numerusform>Comparing {filter} across %n night and {goals}…</numerusform>
            <numerusform>Comparing {filter} across %n nights and {goals}…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n goals</source>
        <translation>
            <numerusform>%n goal</numerusform>
            <numerusform>%n goals</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{filter}: %n of {nights} offer an exposure window. Selected: {date}.</source>
        <translation>
            <numerusform>{filter}: %n of {nights} offers an exposure window. Selected: {date}.</numerusform>
            <numerusform>{filter}: %n of {nights} offer an exposure window. Selected: {date}.</numerusform>
        </translation>
    </message>
</context>
</TS>
