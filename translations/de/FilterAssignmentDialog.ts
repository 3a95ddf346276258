<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>FilterAssignmentDialog</name>
    <message>
        <source>Assign a filter to sessions</source>
        <translation>Sitzungen einen Filter zuweisen</translation>
    </message>
    <message>
        <source>Use this where the header names no filter - an OSC camera has no filter wheel - or the wrong one. The filter you choose is kept in CORVANE and replaces the header's value for every frame of the selected sessions: the assessment per line, flat matching, the export and the planner follow it. FITS files are never changed, and the header's value stays visible and can be restored.</source>
        <translation>Verwenden Sie dies, wo der Header keinen Filter nennt – eine OSC-Kamera hat kein Filterrad – oder den falschen. Der gewählte Filter wird in CORVANE gespeichert und ersetzt den Wert des Headers für jede Aufnahme der ausgewählten Sitzungen: Die Bewertung je Linie, die Flat-Zuordnung, der Export und die Planung richten sich danach. FITS-Dateien werden nie verändert, und der Wert des Headers bleibt sichtbar und kann wiederhergestellt werden.</translation>
    </message>
    <message>
        <source>Night</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Filter in the header</source>
        <translation>Filter im Header</translation>
    </message>
    <message>
        <source>Filter in effect</source>
        <translation>Geltender Filter</translation>
    </message>
    <message>
        <source>Origin</source>
        <translation>Herkunft</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keiner</translation>
    </message>
    <message>
        <source>set by hand</source>
        <translation>von Hand gesetzt</translation>
    </message>
    <message>
        <source>header</source>
        <translation>Header</translation>
    </message>
    <message>
        <source>Select sessions without a header filter</source>
        <translation>Sitzungen ohne Filter im Header auswählen</translation>
    </message>
    <message>
        <source>Filter in effect for the selection:</source>
        <translation>Geltender Filter für die Auswahl:</translation>
    </message>
    <message>
        <source>The header's value (remove my assignment)</source>
        <translation>Der Wert des Headers (meine Zuweisung entfernen)</translation>
    </message>
    <message>
        <source>New filter…</source>
        <translation>Neuer Filter…</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Select the sessions it applies to.</source>
        <translation>Wählen Sie die Sitzungen, für die er gilt.</translation>
    </message>
    <message numerus="yes">
        <source>%n selected: they will be judged as “{filter}”.</source>
        <translation>
            <numerusform>%n ausgewählt: Sie wird als „{filter}“ bewertet.</numerusform>
            <numerusform>%n ausgewählt: Sie werden als „{filter}“ bewertet.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n selected: they will go by their headers again.</source>
        <translation>
            <numerusform>%n ausgewählt: Für sie gilt wieder ihr Header.</numerusform>
            <numerusform>%n ausgewählt: Für sie gelten wieder ihre Header.</numerusform>
        </translation>
    </message>
</context>
</TS>
