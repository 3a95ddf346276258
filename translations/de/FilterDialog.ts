<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>FilterDialog</name>
    <message>
        <source>Broadband (L, RGB, no filter)</source>
        <translation>Breitband (L, RGB, kein Filter)</translation>
    </message>
    <message>
        <source>Narrowband, single line</source>
        <translation>Schmalband, eine Linie</translation>
    </message>
    <message>
        <source>Dual narrowband (two lines in one exposure)</source>
        <translation>Dual-Schmalband (zwei Linien in einer Belichtung)</translation>
    </message>
    <message>
        <source>Multi narrowband (three or more lines)</source>
        <translation>Multi-Schmalband (drei oder mehr Linien)</translation>
    </message>
    <message>
        <source>Blocking only (UV/IR cut, light pollution)</source>
        <translation>Nur Sperrfilter (UV/IR-Sperre, Lichtverschmutzung)</translation>
    </message>
    <message>
        <source>New filter</source>
        <translation>Neuer Filter</translation>
    </message>
    <message>
        <source>Filter: {name}</source>
        <translation>Filter: {name}</translation>
    </message>
    <message>
        <source>A filter you add here can be given to sessions whose header names no filter, or the wrong one.</source>
        <translation>Einen hier hinzugefügten Filter können Sie Sitzungen geben, deren Header keinen oder den falschen Filter nennt.</translation>
    </message>
    <message>
        <source>{frames}, including {lights}, in {sessions}.</source>
        <translation>{frames}, davon {lights}, in {sessions}.</translation>
    </message>
    <message>
        <source>for example Ha 7nm or UV/IR cut</source>
        <translation>zum Beispiel Ha 7nm oder UV/IR-Sperre</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Shown as</source>
        <translation>Angezeigt als</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Effective width</source>
        <translation>Effektive Breite</translation>
    </message>
    <message>
        <source>Lines passed</source>
        <translation>Durchgelassene Linien</translation>
    </message>
    <message>
        <source>Prefilled from the manufacturer's published passbands. Check it against the filter you actually own - product lines get revised, and two filters can share a name.</source>
        <translation>Vorausgefüllt aus den veröffentlichten Durchlassbereichen des Herstellers. Prüfen Sie es an dem Filter, den Sie tatsächlich besitzen – Produktreihen werden überarbeitet, und zwei Filter können denselben Namen tragen.</translation>
    </message>
    <message>
        <source>Prefilled from the filter name. The name is a hint, not a specification - the bandwidth decides which subframes get discarded.</source>
        <translation>Aus dem Filternamen vorausgefüllt. Der Name ist ein Hinweis, keine Spezifikation – die Bandbreite entscheidet, welche Einzelbilder verworfen werden.</translation>
    </message>
    <message>
        <source>The name says nothing usable. Please describe the filter.</source>
        <translation>Der Name sagt nichts Verwertbares. Bitte beschreiben Sie den Filter.</translation>
    </message>
    <message>
        <source>A filter needs a name.</source>
        <translation>Ein Filter braucht einen Namen.</translation>
    </message>
    <message>
        <source>A filter with this name already exists. Choose another name.</source>
        <translation>Einen Filter mit diesem Namen gibt es bereits. Wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>Select at least one line for this kind.</source>
        <translation>Wählen Sie für diese Art mindestens eine Linie.</translation>
    </message>
</context>
</TS>
