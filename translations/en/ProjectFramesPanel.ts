<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>ProjectFramesPanel</name>
    <message numerus="yes">
        <source>Every night of this project, %n in total.</source>
        <translation>
            <numerusform>The one night of this project.</numerusform>
            <numerusform>Every night of this project, %n in total.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Why? (optional, kept with the verdict for %n subframes)</source>
        <translation>
            <numerusform>Why? (optional, kept with the verdict for %n subframe)</numerusform>
            <numerusform>Why? (optional, kept with the verdict for %n subframes)</numerusform>
        </translation>
    </message>
</context>
</TS>
