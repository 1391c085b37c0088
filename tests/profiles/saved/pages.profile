<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
 <page type="1">
  <label>First</label>
  <category type="1">
   <id>A</id>
   <label>A rows</label>
   <help>About A</help>
   <int type="1">
    <id>A1</id>
    <label>A1 caption</label>
    <help>A1 help</help>
    <default>1</default>
    <value>1</value>
   </int>
  </category>
 </page>
 <page type="1">
  <label>Second</label>
  <category type="1">
   <id>B</id>
   <label>B rows</label>
   <help>About B</help>
   <int type="1">
    <id>B1</id>
    <label>B1 caption</label>
    <help>B1 help</help>
    <default>2</default>
    <value>2</value>
   </int>
  </category>
 </page>
</profile>
