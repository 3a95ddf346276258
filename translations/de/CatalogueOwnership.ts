<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CatalogueOwnership</name>
    <message>
        <source>The catalogue is in use. Close the other CORVANE window or wait for the running operation to finish, then try again.</source>
        <translation>Der Katalog wird gerade verwendet. Schließen Sie das andere CORVANE-Fenster oder warten Sie, bis der laufende Vorgang beendet ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>This catalogue has hard-linked file names. Use a separate catalogue copy so that its database and recovery files have one safe location.</source>
        <translation>Dieser Katalog hat fest verknüpfte Dateinamen. Verwenden Sie eine eigene Katalogkopie, damit Datenbank und Wiederherstellungsdateien einen sicheren Ort haben.</translation>
    </message>
</context>
</TS>
