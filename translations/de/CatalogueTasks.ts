<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CatalogueTasks</name>
    <message>
        <source>Raw files</source>
        <translation>Rohdateien</translation>
    </message>
    <message>
        <source>The scan could not completely read its source.</source>
        <translation>Der Scan konnte seine Quelle nicht vollständig lesen.</translation>
    </message>
    <message>
        <source>Some raw files could not be hashed; review the source files.</source>
        <translation>Für einige Rohdateien konnte keine Prüfsumme berechnet werden; prüfen Sie die Quelldateien.</translation>
    </message>
    <message>
        <source>The storage scope changed; submit again.</source>
        <translation>Der Speicherumfang hat sich geändert; bitte erneut starten.</translation>
    </message>
    <message>
        <source>Task failed</source>
        <translation>Aufgabe fehlgeschlagen</translation>
    </message>
    <message>
        <source>Files that could not be read:</source>
        <translation>Dateien, die nicht gelesen werden konnten:</translation>
    </message>
    <message>
        <source>and {count} more</source>
        <translation>und {count} weitere</translation>
    </message>
    <message numerus="yes">
        <source>%n files could not be read; every other file was catalogued. Data hygiene lists them.</source>
        <translation>
            <numerusform>%n Datei konnte nicht gelesen werden; jede andere Datei wurde katalogisiert. Die Datenhygiene führt sie auf.</numerusform>
            <numerusform>%n Dateien konnten nicht gelesen werden; jede andere Datei wurde katalogisiert. Die Datenhygiene führt sie auf.</numerusform>
        </translation>
    </message>
</context>
</TS>
