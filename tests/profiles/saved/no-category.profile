<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
 <page type="1">
  <label>P</label>
  <category type="1">
   <int type="1">
    <id>Top</id>
    <label>Top caption</label>
    <help>Top help</help>
    <default>7</default>
    <value>7</value>
   </int>
  </category>
 </page>
 <page type="1">
  <label>P</label>
  <category type="1">
   <id>C</id>
   <label>C rows</label>
   <help>About C</help>
   <int type="1">
    <id>In</id>
    <label>In caption</label>
    <help>In help</help>
    <default>1</default>
    <value>1</value>
   </int>
  </category>
 </page>
</profile>
