<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>_PlannerCalendar</name>
    <message numerus="yes">
        <source>%n usable nights · {total} min total · best night {peak} min.</source>
        <translation>
            <numerusform>%n usable night · {total} min total · best night {peak} min.</numerusform>
            <numerusform>%n usable nights · {total} min total · best night {peak} min.</numerusform>
        </translation>
    </message>
</context>
</TS>
