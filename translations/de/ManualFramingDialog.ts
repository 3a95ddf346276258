<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ManualFramingDialog</name>
    <message>
        <source>State framing by hand</source>
        <translation>Bildfeld von Hand angeben</translation>
    </message>
    <message>
        <source>Anything entered here is shown as stated by hand and is never mixed in with what the header or the setup says. Clear a field to withdraw it and go back to the recorded value.</source>
        <translation>Was Sie hier eingeben, wird als von Hand angegeben gezeigt und nie mit den Angaben aus Header oder Setup vermischt. Leeren Sie ein Feld, um die Angabe zurückzuziehen und zum aufgezeichneten Wert zurückzukehren.</translation>
    </message>
    <message>
        <source>not stated</source>
        <translation>nicht angegeben</translation>
    </message>
    <message>
        <source>Effective focal length</source>
        <translation>Wirksame Brennweite</translation>
    </message>
    <message>
        <source>Position angle</source>
        <translation>Positionswinkel</translation>
    </message>
    <message>
        <source>The focal length is the one that produced the picture: a reducer or Barlow from the setup is not applied on top of it. The position angle is measured from north towards east.</source>
        <translation>Die Brennweite ist die, mit der das Bild entstand: Ein Reducer oder eine Barlowlinse aus dem Setup wird nicht zusätzlich angewandt. Der Positionswinkel wird von Nord nach Ost gemessen.</translation>
    </message>
</context>
</TS>
