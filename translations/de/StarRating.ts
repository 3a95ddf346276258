<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>StarRating</name>
    <message>
        <source>{value} of 5 stars</source>
        <translation>{value} von 5 Sternen</translation>
    </message>
</context>
</TS>
