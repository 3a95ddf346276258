<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>_PlannerCalendar</name>
    <message>
        <source>Choose a night</source>
        <translation>Nacht wählen</translation>
    </message>
    <message>
        <source>Compare 3 months</source>
        <translation>3 Monate vergleichen</translation>
    </message>
    <message>
        <source>Calculate the three months to colour nights by their usable window.</source>
        <translation>Berechnen Sie die drei Monate, um die Nächte nach ihrem nutzbaren Fenster einzufärben.</translation>
    </message>
    <message>
        <source>Darker cells have less usable time; brighter cells have more.</source>
        <translation>Dunklere Zellen haben weniger nutzbare Zeit, hellere mehr.</translation>
    </message>
    <message>
        <source>{minutes} min usable</source>
        <translation>{minutes} min nutzbar</translation>
    </message>
    <message numerus="yes">
        <source>%n usable nights · {total} min total · best night {peak} min.</source>
        <translation>
            <numerusform>%n nutzbare Nacht · {total} min insgesamt · beste Nacht {peak} min.</numerusform>
            <numerusform>%n nutzbare Nächte · {total} min insgesamt · beste Nacht {peak} min.</numerusform>
        </translation>
    </message>
</context>
</TS>
