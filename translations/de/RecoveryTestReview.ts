<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>RecoveryTestReview</name>
    <message>
        <source>Recovery test preview</source>
        <translation>Vorschau des Wiederherstellungstests</translation>
    </message>
    <message>
        <source>Full test</source>
        <translation>Vollständiger Test</translation>
    </message>
    <message>
        <source>Sample</source>
        <translation>Stichprobe</translation>
    </message>
    <message>
        <source>Required storage: {size} · Free: {free}</source>
        <translation>Benötigter Speicher: {size} · Frei: {free}</translation>
    </message>
    <message>
        <source>Catalogue: included</source>
        <translation>Katalog: eingeschlossen</translation>
    </message>
    <message>
        <source>Catalogue: not selected</source>
        <translation>Katalog: nicht ausgewählt</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Checksums are verified after copying. FITS structure and image data are read. A sample result applies only to the selected files. Test files are retained.</source>
        <translation>Prüfsummen werden nach dem Kopieren geprüft. FITS-Struktur und Bilddaten werden gelesen. Ein Stichprobenergebnis gilt nur für die ausgewählten Dateien. Testdateien bleiben erhalten.</translation>
    </message>
    <message>
        <source>There is not enough free space at the destination.</source>
        <translation>Am Ziel ist nicht genug freier Speicher vorhanden.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Start recovery test</source>
        <translation>Wiederherstellungstest starten</translation>
    </message>
    <message numerus="yes">
        <source>{scope} · {selected} of %n saved files</source>
        <translation>
            <numerusform>{scope} · {selected} von %n gesicherten Datei</numerusform>
            <numerusform>{scope} · {selected} von %n gesicherten Dateien</numerusform>
        </translation>
    </message>
</context>
</TS>
